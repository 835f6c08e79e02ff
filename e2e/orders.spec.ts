import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { test, expect, demo } from './support/test'
import type { Browser, Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(180_000)

async function signIn(page: Page, password: string) {
  await page.goto('/sign-in')
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(demo.owner.email)
  await page.locator('#sign-in-password').fill(password)
  await page.locator('[data-test="sign-in-submit"]').click()
  await expect(page).not.toHaveURL(/sign-in/)
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
}

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

async function secondWindow(browser: Browser, baseURL: string, password: string): Promise<Page> {
  const context = await browser.newContext({
    locale: 'en-US',
    timezoneId: 'Europe/Warsaw',
    baseURL,
  })
  const page = await context.newPage()
  await signIn(page, password)
  return page
}

async function moveToNextStage(page: Page) {
  await tid(page, 'order-stage-button').click()
  const modal = tid(page, 'change-stage-modal')
  await modal.locator('[data-test^="stage-option-"]', { hasText: 'next' }).click()
  await tid(page, 'change-stage-confirm').click()
  // The previous move's toast may still be showing.
  await expect(page.getByText('Order stage changed').last()).toBeVisible()
}

test('an order for a new customer: create, two stages, a partial payment, live list and page, the PDF', async ({
  page,
  browser,
  server,
}) => {
  await signIn(page, server.password)
  const other = await secondWindow(browser, server.url, server.password)
  await other.goto('/orders')
  await expect(tid(other, 'order-row').first()).toBeVisible()

  // Create with three items and a typed customer.
  await page.goto('/orders')
  await tid(page, 'new-order').click()
  await expect(page).toHaveURL(/\/orders\/create$/)
  const title = `Blat kuchenny z granitu ${Date.now() % 100000}`
  await tid(page, 'order-title-input').fill(title)
  await tid(page, 'customer-first-name').fill('Żaneta')
  await tid(page, 'customer-last-name').fill('Głowacka')
  const items = [
    ['Płyta granitowa 3 cm', '2.5', '680'],
    ['Wycięcie pod zlew', '1', '250'],
    ['Montaż na miejscu', '1', '900'],
  ]
  for (const [i, [name, quantity, price]] of items.entries()) {
    await tid(page, 'add-item').click()
    const row = tid(page, 'item-form-row').nth(i)
    await row.locator('[data-test="item-name"]').fill(name)
    await row.locator('[data-test="item-quantity"]').fill(quantity)
    await row.locator('[data-test="item-price"]').fill(price)
  }
  await expect(tid(page, 'item-net').first()).toContainText('1700.00')
  await tid(page, 'order-save').click()
  await expect(page).toHaveURL(/\/orders\/\d+$/)
  await expect(tid(page, 'order-title')).toHaveText(title)
  // 2.5 × 680 + 250 + 900 = 2850.00 net, 3505.50 gross.
  await expect(tid(page, 'figure-gross')).toContainText('3,505.50')
  const orderUrl = page.url()

  // The other window's list shows the new order without a reload.
  await expect(tid(other, 'order-row').first()).toContainText(title)

  // The other window follows the order page live.
  await other.goto(orderUrl)
  const firstStage = await tid(other, 'figure-stage').textContent()
  await moveToNextStage(page)
  await expect(tid(other, 'figure-stage')).not.toHaveText(firstStage ?? '')
  const secondStage = await tid(page, 'figure-stage').textContent()
  await moveToNextStage(page)
  await expect(tid(page, 'figure-stage')).not.toHaveText(secondStage ?? '')
  await expect(tid(other, 'figure-stage')).toHaveText((await tid(page, 'figure-stage').textContent()) ?? '')
  await expect(tid(page, 'stage-history').locator('li')).toHaveCount(3)

  // A partial payment.
  await tid(page, 'add-payment').click()
  await tid(page, 'payment-type').selectOption('advance')
  await tid(page, 'payment-amount').fill('1000')
  await tid(page, 'payment-save').click()
  await expect(page.getByText('Payment added')).toBeVisible()
  await expect(tid(page, 'paid-line')).toContainText('1,000.00')
  await expect(tid(page, 'remaining-line')).toContainText('2,505.50')
  await expect(tid(other, 'paid-line')).toContainText('1,000.00')

  // The order sheet as a real PDF with Polish letters.
  await tid(page, 'order-more').click()
  const download = page.waitForEvent('download')
  await tid(page, 'order-pdf').click()
  const file = await download
  expect(file.suggestedFilename()).toMatch(/^Zlecenie-ZL-\d{4}-\d{4}\.pdf$/)
  const path = await file.path()
  expect(readFileSync(path).subarray(0, 4).toString()).toBe('%PDF')
  const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' })
  expect(text).toContain(title)
  expect(text).toContain('Żaneta Głowacka')
  expect(text).toContain('Płyta granitowa 3 cm')
  expect(text).toContain('3505.50 PLN')
  expect(text).toContain('Zapłacono')

  // The label card: none yet, then one created with the order's number and title.
  await expect(tid(page, 'label-card')).toContainText('No active label')
  await tid(page, 'generate-label').click()
  await tid(page, 'label-save').click()
  await expect(tid(page, 'order-label')).toBeVisible()
  await expect(tid(page, 'label-card')).not.toContainText('No active label')

  await other.context().close()
})
