import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { test, expect } from './support/test'
import type { Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
// Several round trips and a WebAssembly decoder on a shared, busy machine.
test.setTimeout(180_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

test('an item is labelled, its PDF is downloaded, and scanning the printed code leads back to it', async ({
  page,
  signedIn,
}) => {
  const work = mkdtempSync(join(tmpdir(), 'kelvane-e2e-labels-'))
  try {
    page = await signedIn('owner')
    await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))

    // Create the item.
    await page.goto('/inventory/items/add')
    await tid(page, 'item-name').fill('Płyta MDF 18 mm — test etykiety')
    await tid(page, 'item-quantity').fill('4')
    await tid(page, 'item-submit').click()
    await expect(page).toHaveURL(/\/inventory\/items\/\d+$/)
    const itemUrl = new URL(page.url()).pathname
    await expect(tid(page, 'item-title')).toHaveText('Płyta MDF 18 mm — test etykiety')

    // Label it with a QR code.
    await tid(page, 'generate-label').click()
    await expect(tid(page, 'create-label-modal')).toBeVisible()
    await tid(page, 'label-save').click()
    await expect(tid(page, 'create-label-modal')).toBeHidden()
    const code = (await tid(page, 'item-label-code').textContent())?.trim() ?? ''
    expect(code).toMatch(/^LBL-\d{4}-\d{2}-[A-Z0-9]{5}$/)

    // Download the printable file from the label's page.
    await tid(page, 'item-label-details').click()
    await expect(tid(page, 'label-code')).toHaveText(code)
    const downloading = page.waitForEvent('download')
    await tid(page, 'label-download').click()
    const download = await downloading
    expect(download.suggestedFilename()).toBe(`${code}.pdf`)
    const pdf = join(work, 'label.pdf')
    await download.saveAs(pdf)
    expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(/Pages:\s+1/)
    execFileSync('pdftoppm', ['-r', '200', '-png', '-singlefile', pdf, join(work, 'label')])

    // Scan the rendered label through the scan page's decoder and open the item.
    await page.goto('/labels/scan')
    await tid(page, 'scan-image').setInputFiles(join(work, 'label.png'))
    await expect(tid(page, 'scan-result-code')).toHaveText(code, { timeout: 60_000 })
    await expect(tid(page, 'recent-scans')).toContainText(code.slice(-5))
    await tid(page, 'scan-open-object').click()
    await expect(page).toHaveURL(new RegExp(`${itemUrl}$`))
    await expect(tid(page, 'item-title')).toHaveText('Płyta MDF 18 mm — test etykiety')

    // A typed link to the scan route resolves the same code.
    await page.goto('/labels/scan')
    await tid(page, 'scan-input').fill(`  https://example.test/labels/scan/${code}?src=qr  `)
    await tid(page, 'scan-submit').click()
    await expect(tid(page, 'scan-result-code')).toHaveText(code)
  } finally {
    rmSync(work, { recursive: true, force: true })
  }
})
