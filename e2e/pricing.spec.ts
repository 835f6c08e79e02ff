import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import ExcelJS from 'exceljs'
import type { Page } from '@playwright/test'
import { test, expect, demo } from './support/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(180_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

async function signIn(page: Page, password: string) {
  await page.goto('/sign-in')
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(demo.owner.email)
  await page.locator('#sign-in-password').fill(password)
  await page.locator('[data-test="sign-in-submit"]').click()
  await expect(page).not.toHaveURL(/sign-in/)
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
}

// A supplier's spreadsheet: a title row, then the table; one row's discount reads "gratis".
async function supplierWorkbook(): Promise<string> {
  const workbook = new ExcelJS.Workbook()
  const sheet = workbook.addWorksheet('Cennik')
  sheet.addRow(['Cennik elewacji 2026'])
  sheet.addRow(['Indeks', 'Nazwa', 'Wymiar', 'J.m.', 'Cena netto', 'Rabat'])
  sheet.addRow(['EL-PIA-3', 'Piaskowiec Szydłowiec płyta elewacyjna', '3 cm', 'm2', 289.5, 5])
  sheet.addRow(['EL-TRW-2', 'Trawertyn Yellow płyta elewacyjna', '2 cm', 'm2', '312,40', ''])
  sheet.addRow(['EL-BAZ-3', 'Bazalt Grafit płyta elewacyjna', '3 cm', 'm2', 455, 'gratis'])
  sheet.addRow(['EL-KOT-1', 'Kotwa elewacyjna nierdzewna', null, 'szt', 7.85, 0])
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-pricing-'))
  const path = join(dir, 'elewacje-2026.xlsx')
  writeFileSync(path, Buffer.from(await workbook.xlsx.writeBuffer()))
  return path
}

test('import an XLSX price list, find a price, build an estimate', async ({ page, server }) => {
  const file = await supplierWorkbook()
  await signIn(page, server.password)

  // The demo list without prices yet.
  await page.goto('/pricing/groups')
  await page.getByRole('link', { name: 'Kamień na elewacje (w przygotowaniu)' }).click()
  await expect(tid(page, 'price-list-name')).toContainText('Kamień na elewacje')
  await tid(page, 'import-file').first().click()
  await expect(page).toHaveURL(/\/import$/)

  // Parsed in the browser: the bad discount shows at its row.
  await tid(page, 'file-input').setInputFiles(file)
  await expect(tid(page, 'import-mapping')).toBeVisible()
  await expect(tid(page, 'import-error-count')).toHaveText('Rows with errors: 1')
  const badRow = tid(page, 'preview-row').filter({ hasText: 'Bazalt Grafit' })
  await expect(badRow.locator('[data-test="row-error"]')).toHaveText('Not a number')
  await expect(tid(page, 'import-submit')).toBeDisabled()

  // Fix the mapping: the discount column is not imported.
  await tid(page, 'map-discount_percent').selectOption({ label: '— do not import —' })
  await expect(tid(page, 'import-error-count')).toHaveCount(0)
  await tid(page, 'import-submit').click()
  await expect(page).toHaveURL(/\/versions\/\d+$/)
  await expect(tid(page, 'version-title')).toContainText('Draft of version v1')
  await expect(tid(page, 'item-row')).toHaveCount(4)

  await tid(page, 'publish').click()
  await tid(page, 'publish-confirm').click()
  await expect(page.getByText('Version v1 published')).toBeVisible()
  await expect(page).toHaveURL(/\/pricing\/groups\/\d+$/)
  await expect(tid(page, 'item-row')).toHaveCount(4)

  // Find a price.
  await page.goto('/pricing/search')
  await tid(page, 'price-search-input').fill('trawertyn')
  await expect(tid(page, 'search-row')).toHaveCount(1)
  await expect(tid(page, 'search-row').first()).toContainText('Trawertyn Yellow płyta elewacyjna')
  await expect(tid(page, 'search-price').first()).toHaveText('PLN 312.40')
  await tid(page, 'price-search-input').fill('carrara')
  await expect(tid(page, 'search-row')).toHaveCount(2)
  await expect(tid(page, 'cheapest')).toHaveCount(1)

  // An estimate: 2 × 100 with 10 % margin, 5 % discount and 23 % VAT.
  await page.goto('/pricing/estimate')
  await tid(page, 'estimate-name').fill('Elewacja — test')
  const first = tid(page, 'estimate-row').first()
  await first.locator('[data-test="row-name"]').fill('Montaż płyt')
  await expect(tid(page, 'estimate-row')).toHaveCount(2)
  await first.locator('[data-test="row-quantity"]').fill('2')
  await first.locator('[data-test="row-price"]').fill('100')
  await first.locator('input[type="number"]').nth(3).fill('10')
  await first.locator('input[type="number"]').nth(2).fill('5')
  await expect(tid(page, 'total-net')).toHaveText('PLN 209.00')
  await expect(tid(page, 'total-vat')).toHaveText('PLN 48.07')
  await expect(tid(page, 'total-gross')).toHaveText('PLN 257.07')

  // A price-list item through the picker, then save.
  await tid(page, 'picker-list').selectOption({ label: 'Obróbka krawędzi i otwory — My workshop' })
  await tid(page, 'picker-item').filter({ hasText: 'Polerowanie krawędzi' }).click()
  await expect(tid(page, 'estimate-row').nth(1).locator('[data-test="row-name"]')).toHaveValue('Polerowanie krawędzi')
  await expect(tid(page, 'total-net')).toHaveText('PLN 261.00')
  await tid(page, 'estimate-save').click()
  await expect(page.getByText('Calculation saved successfully')).toBeVisible()
  await expect(page).toHaveURL(/\/pricing\/calculations$/)
  await expect(tid(page, 'calculation-row').filter({ hasText: 'Elewacja — test' })).toContainText('PLN 261.00')
})
