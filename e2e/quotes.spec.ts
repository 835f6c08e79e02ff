import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Page } from '@playwright/test'
import { test, expect } from './support/test'
import { readOutbox } from './support/outbox'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(240_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

test('a quote from a price list: wizard, send with the PDF, accept, hand off to production', async ({
  page,
  signedIn,
  server,
}, testInfo) => {
  await signedIn('owner', { waitForCompany: true })
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
  const title = `Blat łazienkowy z trawertynu ${Date.now() % 100000}`
  const email = `zofia.zielinska.${Date.now() % 100000}@example.com`

  // Step 1: the calculation, one row from a price list and one typed in.
  await page.goto('/quotes/create')
  await expect(tid(page, 'estimate-step')).toBeVisible()
  await tid(page, 'estimate-name').fill(title)
  await tid(page, 'picker-list').selectOption({ label: 'Obróbka krawędzi i otwory — My workshop' })
  await tid(page, 'picker-item').filter({ hasText: 'Polerowanie krawędzi' }).click()
  const first = tid(page, 'estimate-row').first()
  await expect(first.locator('[data-test="row-name"]')).toHaveValue('Polerowanie krawędzi')
  const second = tid(page, 'estimate-row').nth(1)
  await second.locator('[data-test="row-name"]').fill('Montaż blatu u klienta')
  await second.locator('[data-test="row-quantity"]').fill('1')
  await second.locator('[data-test="row-price"]').fill('350')
  await tid(page, 'wizard-next').click()

  // Step 2: a new customer typed in; a delivery date before the creation date is refused first.
  await expect(tid(page, 'wizard-step-2')).toBeVisible()
  await tid(page, 'wizard-customer-first_name').fill('Zofia')
  await tid(page, 'wizard-customer-last_name').fill('Zielińska-Łęcka')
  await tid(page, 'wizard-customer-email').fill(email)
  await tid(page, 'wizard-due').fill('2020-01-01')
  await tid(page, 'wizard-next').click()
  await expect(tid(page, 'wizard-due-error')).toHaveText('The delivery date cannot be earlier than the creation date')
  await tid(page, 'wizard-due').fill('2099-06-30')
  await tid(page, 'wizard-validity').fill('2099-05-31')
  await tid(page, 'wizard-next').click()

  // Step 3: the summary, then generate.
  await expect(tid(page, 'wizard-step-3')).toBeVisible()
  await expect(tid(page, 'summary-customer')).toContainText('Zofia Zielińska-Łęcka')
  await expect(tid(page, 'summary-items')).toContainText('Polerowanie krawędzi')
  const summaryGross = (await tid(page, 'summary-gross').textContent())?.trim()
  await tid(page, 'wizard-generate').click()
  await expect(page.getByText('Quote created successfully!')).toBeVisible()
  await expect(page).toHaveURL(/\/quotes$/)

  // The list shows it; open the quote page.
  const row = page.locator('[data-test^="quote-row-"]', { hasText: title })
  await expect(row).toContainText('Draft')
  await row.getByRole('link', { name: title }).click()
  await expect(tid(page, 'quote-document')).toContainText(title)
  await expect(tid(page, 'document-gross')).toHaveText(summaryGross ?? '')

  // Send: the outbox holds the mail with the PDF attached.
  await tid(page, 'sidebar-send').click()
  await expect(tid(page, 'send-email')).toHaveValue(email)
  await tid(page, 'send-message').fill('Dzień dobry, przesyłamy wycenę blatu.')
  await tid(page, 'send-confirm').click()
  await expect(page.getByText('Quote sent')).toBeVisible()
  await expect(tid(page, 'sidebar-send')).toBeDisabled()
  await expect(tid(page, 'sidebar-send')).toContainText(/Again in \d:\d\d/)
  const mail = readOutbox(server, email).at(-1)
  expect(mail?.subject).toContain(title)
  expect(mail?.body).toContain('Dzień dobry, przesyłamy wycenę blatu.')
  const attachment = (mail?.data as { attachments: { filename: string; content_base64: string }[] }).attachments[0]
  expect(attachment.filename).toMatch(/^Wycena-OF-\d{4}-\d{4}\.pdf$/)
  const dir = testInfo.outputPath('quote-pdf')
  mkdirSync(dir, { recursive: true })
  const pdfPath = join(dir, attachment.filename)
  writeFileSync(pdfPath, Buffer.from(attachment.content_base64, 'base64'))
  const text = execFileSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' })
  for (const expected of [
    title,
    'Zofia Zielińska-Łęcka',
    'Polerowanie krawędzi',
    'Montaż blatu u klienta',
    'Do zapłaty',
    'słownie:',
    'złot',
  ])
    expect(text).toContain(expected)
  // Page 1 as a picture, kept with the test's output for a look.
  execFileSync('pdftoppm', ['-png', '-r', '70', '-f', '1', '-l', '1', pdfPath, join(dir, 'page')])

  // Accept the version, then hand it off.
  await expect(tid(page, 'sidebar-state')).toContainText('Sent')
  await tid(page, 'version-status-1').click()
  await tid(page, 'version-set-accepted').click()
  await expect(page.getByText('Version status changed')).toBeVisible()
  await expect(tid(page, 'sidebar-handoff')).toBeVisible()
  await tid(page, 'sidebar-handoff').click()
  await expect(tid(page, 'handoff-modal')).toBeVisible()
  await tid(page, 'handoff-confirm').click()
  await expect(page.getByText(/Order ZL-\d{4}-\d{4} created from the quote/)).toBeVisible()
  await expect(page).toHaveURL(/\/orders\/\d+$/)
  await expect(page.getByText(title).first()).toBeVisible()
  await expect(page.getByText(summaryGross ?? '').first()).toBeVisible()
})
