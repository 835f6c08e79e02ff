import { test, expect } from './support/test'

test('switching the company changes the menu and the header', async ({ page, signedIn }) => {
  await signedIn()
  await page.goto('/companies')
  const cards = page.locator('[data-test="company-card"]')
  await expect(cards).toHaveCount(2)
  const permissionCalls: string[] = []
  page.on('request', (r) => {
    if (r.url().endsWith('/api/companies/my-permissions')) permissionCalls.push(r.headers()['x-company-id'] ?? '')
  })
  const before = await page.evaluate(() => localStorage.getItem('selectedCompanyId'))
  await page.locator('[data-test="select-company"]').first().click()
  await expect.poll(() => page.evaluate(() => localStorage.getItem('selectedCompanyId'))).not.toBe(before)
  const after = await page.evaluate(() => localStorage.getItem('selectedCompanyId'))
  await expect.poll(() => permissionCalls).toContain(after)
  await expect(page.locator('[data-test="sidebar-menu"]')).toBeVisible()
})

test('the menu search finds entries', async ({ page, signedIn }) => {
  await signedIn()
  // The demo owner's profile language is Polish: search in the language the menu shows.
  const polish = (await page.locator('html').getAttribute('lang'))?.startsWith('pl') ?? false
  await page.locator('[data-test="menu-search"]').fill(polish ? 'ustaw' : 'settings')
  await expect(page.locator('[data-test="menu-search-results"]')).toContainText(polish ? 'Ustawienia' : 'Settings')
})
