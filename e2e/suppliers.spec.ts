import { execFileSync } from 'node:child_process'
import type { Page } from '@playwright/test'
import { test, expect, demo } from './support/test'
import { readOutbox, type RunningServer } from './support/server'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(120_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)
const ITEM = 'Konglomerat kwarcowy biały 2 cm'
const stock = (server: RunningServer) =>
  Number(
    execFileSync('sqlite3', [server.db, `SELECT quantity FROM inventory_items WHERE name = '${ITEM}'`], {
      encoding: 'utf8',
    }).trim(),
  )

test('a low item is ordered from its supplier, sent with the PDF, partly received into stock', async ({
  page,
  server,
}) => {
  await page.goto('/sign-in')
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(demo.owner.email)
  await page.locator('#sign-in-password').fill(server.password)
  await page.locator('[data-test="sign-in-submit"]').click()
  await expect(page).not.toHaveURL(/sign-in/)
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
  const before = stock(server)

  // The slab is out of stock: it is on the low-stock list with its supplier.
  await page.goto('/suppliers/low-stock')
  const row = tid(page, 'low-stock-row').filter({ hasText: ITEM })
  await expect(row).toContainText('Marmi Italia S.r.l.')

  // Generate an order for this item only.
  await tid(page, 'generate-orders').click()
  const modal = tid(page, 'auto-generate-modal')
  await expect(tid(page, 'generate-row').first()).toBeVisible()
  for (const box of await modal.locator('input[type="checkbox"]').all()) await box.uncheck()
  const generated = tid(page, 'generate-row').filter({ hasText: ITEM })
  await generated.locator('input[type="checkbox"]').check()
  await expect(generated).toContainText('New order')
  await expect(tid(page, 'generate-summary')).toContainText('New orders: 1')
  const quantity = Number(await generated.locator('[data-test="generate-quantity"]').inputValue())
  expect(quantity).toBeGreaterThan(before)
  await tid(page, 'generate-confirm').click()
  await expect(page.getByText('Created 1 restocking order')).toBeVisible()

  // The new draft heads the order list.
  await page.goto('/suppliers/orders')
  await tid(page, 'order-row').first().locator('a').first().click()
  await expect(tid(page, 'order-detail')).toContainText(ITEM)
  await expect(tid(page, 'order-detail')).toContainText('Marmi Italia S.r.l.')
  const number = (await tid(page, 'order-number').textContent())!.trim()

  // Send it: the prefilled address receives the order with its PDF.
  await tid(page, 'send-order').click()
  await expect(tid(page, 'send-email')).toHaveValue('ordini@marmi-italia.example.it')
  await tid(page, 'send-confirm').click()
  await expect(page.getByText('Order sent to the supplier')).toBeVisible()
  await expect(tid(page, 'order-status-badge').first()).toHaveText('Sent to supplier')
  const mail = readOutbox(server, 'ordini@marmi-italia.example.it').find((m) => m.subject.includes(number))!
  expect(mail).toBeTruthy()
  const data = mail.data as { attachments: { content_type: string; content_base64: string }[] }
  expect(data.attachments[0].content_type).toBe('application/pdf')
  expect(Buffer.from(data.attachments[0].content_base64, 'base64').subarray(0, 5).toString()).toBe('%PDF-')

  // Receive part of it: stock rises by exactly that amount.
  await tid(page, 'receive-order').click()
  const input = tid(page, 'receive-quantity').first()
  await expect(input).toHaveValue(String(quantity))
  await input.fill('3')
  await tid(page, 'receive-submit').click()
  await expect(page.getByText('Delivery received (partial receipt)')).toBeVisible()
  await expect(tid(page, 'order-status-badge').first()).toHaveText('Partially received')
  await expect(tid(page, 'item-received').first()).toHaveText('3')
  expect(stock(server)).toBe(before + 3)
})
