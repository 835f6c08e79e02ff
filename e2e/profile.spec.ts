import { test, expect, demo, signIn as signInAs, startServer } from './support/test'
import type { Page } from '@playwright/test'
import type { RunningServer } from './support/server'

// Renames a demo user and adds companies, so these tests use a server of their own.
test.describe.configure({ mode: 'serial', timeout: 90_000 })
let server: RunningServer
test.beforeAll(async () => {
  server = await startServer()
})
test.afterAll(async () => {
  await server?.stop()
})

async function signIn(page: Page, email: string): Promise<void> {
  await signInAs(page, email, { password: server.password, baseUrl: server.url, waitForCompany: true })
}

const sidebar = (page: Page) => page.locator('[data-test="sidebar-menu"]')

test('a user edits their name, creates a company and works in it', async ({ page }) => {
  await signIn(page, demo.worker.email)

  // Own name: a blank field is refused at the field, a saved name survives a reload.
  await page.goto(`${server.url}/settings/personal`)
  await page.locator('#pp-first').fill('   ')
  await page.locator('form button[type="submit"]').click()
  await expect(page.locator('#pp-first')).toHaveClass(/is-invalid/)
  await page.locator('#pp-first').fill(' Wiesław ')
  await page.locator('#pp-last').fill('Kamieniarz')
  const saved = page.waitForResponse((r) => r.url().endsWith('/api/user/profile') && r.request().method() === 'PATCH')
  await page.locator('form button[type="submit"]').click()
  expect((await saved).status()).toBe(200)
  await expect(page.getByText('Profil zapisany.')).toBeVisible()
  await page.reload()
  await expect(page.locator('#pp-first')).toHaveValue('Wiesław')
  await expect(page.locator('#pp-last')).toHaveValue('Kamieniarz')
  await page.locator('[data-test="account-toggle"]').click()
  await expect(page.locator('[data-test="account-name"]')).toContainText('Wiesław Kamieniarz')
  await page.locator('[data-test="account-toggle"]').click()

  // The worker's role in the demo workshop does not cover employees.
  await expect(sidebar(page).locator('a[href="/employees"]')).toHaveCount(0)
  const demoId = await page.evaluate(() => localStorage.getItem('selectedCompanyId'))

  // A new company: a wrong country code comes back at its field, then it is created.
  await page.goto(`${server.url}/companies/create`)
  await page.locator('#cc-name').fill('Pracownia Wiesława')
  await page.locator('#cc-city').fill('Gdańsk')
  await page.locator('#cc-country').fill('Polska')
  await page.locator('[data-test="create-company"]').click()
  await expect(page.locator('#cc-country')).toHaveClass(/is-invalid/)
  await page.locator('#cc-country').fill('PL')
  const created = page.waitForResponse((r) => r.url().endsWith('/api/companies') && r.request().method() === 'POST')
  await page.locator('[data-test="create-company"]').click()
  const company = await (await created).json()
  expect(company.is_owner).toBe(true)
  await expect(page).toHaveURL(/\/companies$/)

  // The client switches to it: the owner there sees every module.
  await expect.poll(() => page.evaluate(() => localStorage.getItem('selectedCompanyId'))).toBe(String(company.id))
  const card = page.locator('[data-test="company-card"]').filter({ hasText: 'Pracownia Wiesława' })
  await expect(card).toContainText(company.login_code)
  await expect(card.locator('[data-test="select-company"]')).toHaveCount(0)
  await expect(sidebar(page).locator('a[href="/employees"]')).toHaveCount(1)

  // And back to the demo workshop, where employees are out of reach again.
  const permissions = page.waitForResponse(
    (r) => r.url().endsWith('/api/companies/my-permissions') && r.request().headers()['x-company-id'] === demoId,
  )
  await page
    .locator('[data-test="company-card"]')
    .filter({ hasText: 'Demo Workshop' })
    .locator('[data-test="select-company"]')
    .click()
  await permissions
  await expect(sidebar(page).locator('a[href="/employees"]')).toHaveCount(0)
})

test('the bottom navigation shows on a narrow screen when asked for and follows the company', async ({ browser }) => {
  const context = await browser.newContext({ viewport: { width: 390, height: 800 } })
  const page = await context.newPage()
  await signIn(page, demo.worker.email)
  // Not in a plain browser by default.
  await expect(page.locator('[data-test="mobile-nav"]')).toHaveCount(0)
  expect(await page.evaluate(() => document.documentElement.classList.contains('has-mobile-nav'))).toBe(false)

  await page.evaluate(() =>
    localStorage.setItem(
      'app-mobile-nav',
      JSON.stringify({ slots: ['dashboard', 'orders', 'sales', 'warehouse'], center: 'scan', show_in_browser: true }),
    ),
  )
  await page.reload()
  const bar = page.locator('[data-test="mobile-nav"]')
  await expect(bar).toBeVisible()
  await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('has-mobile-nav'))).toBe(true)
  // The worker may not open quotes or customers here: no Sales slot.
  await expect(bar.locator('[data-test="mobile-nav-sales"]')).toHaveCount(0)
  await bar.locator('[data-test="mobile-nav-orders"]').click()
  await expect(page).toHaveURL(/\/orders$/)
  await expect(bar.locator('[data-test="mobile-nav-orders"]')).toHaveAttribute('aria-current', 'page')
  await bar.locator('[data-test="mobile-nav-warehouse"]').click()
  await page.locator('[data-test="mobile-nav-sheet"] a[href="/labels"]').click()
  await expect(page).toHaveURL(/\/labels$/)
  await expect(page.locator('[data-test="mobile-nav-sheet"]')).toHaveCount(0)

  // In the company the worker owns (made by the first test) the bar is rebuilt with Sales.
  await page.goto(`${server.url}/companies`)
  await page
    .locator('[data-test="company-card"]')
    .filter({ hasText: 'Pracownia Wiesława' })
    .locator('[data-test="select-company"]')
    .click()
  await expect(bar.locator('[data-test="mobile-nav-sales"]')).toBeVisible()
  await context.close()
})
