import { test, expect } from './support/test'
import type { Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(150_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

test('the demo stock by type, a stock change recorded in the history, a new type', async ({ page, signedIn }) => {
  page = await signedIn('owner')
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))

  await page.goto('/inventory/items')
  await expect(tid(page, 'inventory-row').first()).toBeVisible()
  await tid(page, 'view-tree').click()
  await expect(tid(page, 'inventory-tree')).toContainText('Płyta MDF')
  await expect(tid(page, 'inventory-tree')).toContainText('Narzędzia')

  // Searching by SKU finds the board; its stock moves by a delivery of 3.
  await tid(page, 'view-list').click()
  await tid(page, 'inventory-search').fill('MDF-08')
  await tid(page, 'inventory-search').press('Enter')
  await expect(tid(page, 'inventory-row')).toHaveCount(1)
  await tid(page, 'inventory-row').getByRole('link').first().click()
  await expect(tid(page, 'item-quantity')).toContainText('3')
  await tid(page, 'item-adjust').click()
  await tid(page, 'adjust-amount').fill('3')
  await tid(page, 'adjust-save').click()
  await expect(tid(page, 'item-quantity')).toContainText('6')
  await expect(tid(page, 'item-movements').locator('tr')).toHaveCount(2)

  // A new type joins the list.
  await page.goto('/inventory/types')
  await tid(page, 'new-type').click()
  await tid(page, 'type-name').fill('Blat kompaktowy')
  await tid(page, 'type-save').click()
  await expect(tid(page, 'types-list')).toContainText('Blat kompaktowy')
})

test('a new item with a supplier, two photos and a rich description; its edit lists the changes', async ({
  page,
  signedIn,
}) => {
  page = await signedIn('owner')
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    'base64',
  )

  await page.goto('/inventory/items/add')
  await tid(page, 'item-name').fill('Blat dębowy 40 mm')
  await tid(page, 'item-quantity').fill('4')
  await expect(tid(page, 'item-supplier').locator('option')).not.toHaveCount(1)
  await tid(page, 'item-supplier').selectOption({ index: 1 })
  const supplier = (await tid(page, 'item-supplier').locator('option:checked').textContent())?.trim() ?? ''
  await tid(page, 'rich-text-item-description').locator('[contenteditable]').fill('Klejony z lameli, olejowany.')
  await tid(page, 'item-section-photos')
    .locator('input[type=file]')
    .setInputFiles([
      { name: 'front.png', mimeType: 'image/png', buffer: png },
      { name: 'side.png', mimeType: 'image/png', buffer: png },
    ])
  await expect(tid(page, 'item-section-photos').locator('img')).toHaveCount(2)
  await tid(page, 'item-submit').click()

  await expect(tid(page, 'item-title')).toHaveText('Blat dębowy 40 mm')
  await expect(tid(page, 'item-photos').locator('img')).toHaveCount(2)
  await expect(tid(page, 'item-cover')).toBeVisible()
  await expect(tid(page, 'item-supplier-name')).toHaveText(supplier)
  await expect(tid(page, 'item-description')).toContainText('Klejony z lameli')

  await tid(page, 'item-edit').click()
  await expect(tid(page, 'item-changes')).toContainText('You have not changed anything yet.')
  await tid(page, 'item-quantity').fill('6')
  await tid(page, 'item-name').fill('Blat dębowy 40 mm ')
  await expect(tid(page, 'item-change')).toHaveCount(1)
  await expect(tid(page, 'item-changes-count')).toHaveText('1 unsaved change')
  await tid(page, 'item-submit').click()
  await expect(tid(page, 'item-quantity')).toContainText('6')
  await expect(tid(page, 'item-photos').locator('img')).toHaveCount(2)
})

test('the older catalog: a new material type, a material of that type added, edited and deleted', async ({
  page,
  signedIn,
}) => {
  page = await signedIn('owner')
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))

  const typeName = `Konglomerat kwarcowy ${Date.now() % 100000}`
  await page.goto('/material-types')
  await tid(page, 'material-type-add').click()
  await tid(page, 'material-type-name').fill(typeName)
  await tid(page, 'material-type-save').click()
  const typeRow = tid(page, 'material-type-row').filter({ hasText: typeName })
  await expect(typeRow.locator('td').nth(1)).toHaveText('0')

  await page.goto('/materials')
  await tid(page, 'material-add').click()
  await tid(page, 'material-name').fill('Blat kwarcowy Bianco')
  await tid(page, 'material-sku').fill('KW-BIANCO-20')
  await tid(page, 'material-quantity').fill('2')
  await tid(page, 'material-types').getByText(typeName).click()
  await tid(page, 'material-length').fill('3000')
  await tid(page, 'material-price').fill('2450')
  await tid(page, 'material-save').click()
  const row = tid(page, 'material-row').filter({ hasText: 'KW-BIANCO-20' })
  await expect(row).toContainText('Blat kwarcowy Bianco')
  await expect(row).toContainText(typeName)

  await row.locator('[data-test="material-edit"]').click()
  await expect(tid(page, 'material-name')).toHaveValue('Blat kwarcowy Bianco')
  await tid(page, 'material-quantity').fill('5')
  await tid(page, 'material-save').click()
  await expect(tid(page, 'material-modal')).toHaveCount(0)
  await expect(row.locator('td').nth(2)).toHaveText('5')

  await row.locator('[data-test="material-delete"]').click()
  await tid(page, 'material-delete-confirm').locator('[data-test="confirm-button"]').click()
  await expect(row).toHaveCount(0)

  await page.goto('/material-types')
  await expect(typeRow.locator('td').nth(1)).toHaveText('0')
})
