import { test, expect, demo } from './support/test'
import type { Page } from '@playwright/test'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { repoRoot } from './support/server'

// The frame a new user meets first, on a laptop and on a phone, light and dark.
const sizes = [
  { name: 'laptop', width: 1440, height: 900 },
  { name: 'phone', width: 390, height: 844 },
] as const
const themes = ['light', 'dark'] as const
const shots = join(repoRoot, 'test-results/frame-screens')
mkdirSync(shots, { recursive: true })

async function noHorizontalOverflow(page: Page): Promise<void> {
  const { scroll, inner } = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth,
    inner: window.innerWidth,
  }))
  expect(scroll, 'page wider than the window').toBeLessThanOrEqual(inner)
}

/** Frame texts outside Polish carry no Polish letters (demo data is left out: only chrome is read). */
async function noPolishText(page: Page, selectors: string[]): Promise<void> {
  for (const selector of selectors) {
    const texts = await page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent ?? ''))
    expect(texts.length, `${selector} is on the page`).toBeGreaterThan(0)
    for (const text of texts) expect(text, selector).not.toMatch(/[ąćęłńśźżĄĆĘŁŃŚŹŻ]|Szukaj|Zaloguj|Skróty/)
  }
}

type Box = { x: number; y: number; width: number; height: number }
const overlap = (a: Box, b: Box) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height

/** The help button hides neither the footer's text nor the menu's last entry (menu fully opened). */
async function helpButtonClear(page: Page, phone: boolean): Promise<void> {
  const launcher = (await page.locator('.guide-launcher').boundingBox())!
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight))
  const footerText = await page.locator('#kt_app_footer').evaluate((el) => {
    const range = document.createRange()
    range.selectNodeContents(el)
    const r = range.getBoundingClientRect()
    return { x: r.x, y: r.y, width: r.width, height: r.height }
  })
  expect(overlap(launcher, footerText), 'help button over the footer').toBe(false)

  if (phone) await page.locator('[data-test="sidebar-toggle"]').click()
  const closed = page.locator('.app-sidebar .menu-group[aria-expanded="false"]')
  while ((await closed.count()) > 0) await closed.first().click()
  const menu = page.locator('.app-sidebar__menu')
  await menu.evaluate((el) => el.scrollTo(0, el.scrollHeight))
  const last = (await page.locator('.app-sidebar .menu-link').last().boundingBox())!
  expect(overlap(launcher, last), 'help button over the last menu entry').toBe(false)
  if (phone)
    await page.screenshot({
      path: join(shots, `phone-${await page.locator('html').getAttribute('data-bs-theme')}-menu.png`),
    })
  if (phone) await page.locator('.app-sidebar-backdrop').click({ position: { x: 380, y: 400 } })
}

async function insideWindow(page: Page, selector: string): Promise<void> {
  const box = await page.locator(selector).boundingBox()
  const width = page.viewportSize()!.width
  expect(box, `${selector} is shown`).not.toBeNull()
  expect(box!.x).toBeGreaterThanOrEqual(0)
  expect(box!.x + box!.width).toBeLessThanOrEqual(width)
}

for (const size of sizes) {
  for (const theme of themes) {
    test.describe(`${size.name} ${theme}`, () => {
      test.use({ viewport: { width: size.width, height: size.height }, colorScheme: theme })
      test.describe.configure({ timeout: 120_000 })

      test('sign-in, dashboard, header pop-ups and account menu', async ({ page, server }) => {
        await page.addInitScript((mode) => localStorage.setItem('kt_theme_mode_value', mode), theme)
        await page.goto('/sign-in')
        await expect(page.locator('html')).toHaveAttribute('data-bs-theme', theme)

        // The aside's picture is applied (an invalid url() would leave it blank).
        const aside = page.locator('[data-test="auth-aside"]')
        await expect(aside).toBeVisible()
        expect(await aside.evaluate((el) => getComputedStyle(el).backgroundImage)).toMatch(/^url\(/)
        await noHorizontalOverflow(page)
        await noPolishText(page, ['.auth-card', '[data-test="auth-aside"]'])
        await expect(page).toHaveTitle('Sign in - Kelvane')
        await page.screenshot({ path: join(shots, `${size.name}-${theme}-sign-in.png`) })
        // The live-events client is not part of the signed-out screen.
        await page.waitForLoadState('networkidle')
        expect(await page.evaluate(() => '__kelvaneLive' in window)).toBe(false)

        await page.locator('[data-test="tab-email"]').click()
        await page.locator('#sign-in-email').fill(demo.owner.email)
        await page.locator('#sign-in-password').fill(server.password)
        await page.locator('[data-test="sign-in-submit"]').click()

        // Landing on a working dashboard, not on a "not available yet" page.
        await expect(page).toHaveURL(/\/dashboard$/)
        await expect(page.locator('[data-test="dashboard-page"]')).toBeVisible()
        await expect(page.locator('[data-test="customers-widget"]')).toBeVisible()
        await expect(page.locator('[data-test="customers-widget"] [data-test="stat-tile"]').first()).not.toContainText(
          /^\s*$/,
        )
        await noHorizontalOverflow(page)
        await page.screenshot({ path: join(shots, `${size.name}-${theme}-dashboard.png`), fullPage: true })
        await expect.poll(() => page.evaluate(() => '__kelvaneLive' in window)).toBe(true)
        await helpButtonClear(page, size.name === 'phone')

        // The account menu opens inside the window and holds sign-out, languages and themes.
        await page.locator('[data-test="account-toggle"]').click()
        const account = page.locator('[data-test="account-menu"]')
        await expect(account).toBeVisible()
        await insideWindow(page, '[data-test="account-menu"]')
        await expect(account.locator('[data-test="logout"]')).toBeVisible()
        await expect(account.locator('[data-locale="de-DE"]')).toBeVisible()
        await noHorizontalOverflow(page)
        await page.screenshot({ path: join(shots, `${size.name}-${theme}-account.png`) })

        // Escape closes it.
        await page.keyboard.press('Escape')
        await expect(account).toBeHidden()

        // Pop-ups never stack: opening the shortcuts closes the theme menu.
        await page.locator('[data-test="theme-switcher"]').click()
        await expect(page.locator('[data-test="theme-menu"]')).toBeVisible()
        await page.locator('[data-test="shortcuts-toggle"]').click()
        await expect(page.locator('[data-test="shortcuts-menu"]')).toBeVisible()
        await expect(page.locator('[data-test="theme-menu"]')).toBeHidden()
        await insideWindow(page, '[data-test="shortcuts-menu"]')

        // A press outside closes it (at the window's left edge: no widget link lies there).
        await page.mouse.click(2, size.height - 40)
        await expect(page.locator('[data-test="shortcuts-menu"]')).toBeHidden()

        // A page change closes it.
        await page.locator('[data-test="account-toggle"]').click()
        await expect(account).toBeVisible()
        await page.evaluate(() => window.history.back())
        await expect(page).not.toHaveURL(/\/dashboard$/)
        await expect(account).toBeHidden()
      })

      test('global search fits the screen and titles its groups in the current language', async ({ page, server }) => {
        await page.addInitScript((mode) => {
          localStorage.setItem('kt_theme_mode_value', mode)
          localStorage.setItem('app-locale', 'de-DE')
        }, theme)
        await page.goto('/sign-in')
        await page.locator('[data-test="tab-email"]').click()
        await page.locator('#sign-in-email').fill(demo.owner.email)
        await page.locator('#sign-in-password').fill(server.password)
        await page.locator('[data-test="sign-in-submit"]').click()
        await expect(page.locator('[data-test="dashboard-page"]')).toBeVisible()
        // The profile language (Polish) wins on sign-in; pick German by hand on this device.
        await page.locator('[data-test="account-toggle"]').click()
        await page.locator('[data-locale="de-DE"]').click()
        await page.keyboard.press('Escape')

        // Menu, dashboard panels and the shortcuts read German too.
        await noPolishText(page, ['.app-sidebar__menu', '.dashboard-widget h2', '[data-test="stat-tile"] .small'])
        await page.locator('[data-test="shortcuts-toggle"]').click()
        await noPolishText(page, ['[data-test="shortcuts-menu"]'])
        await page.keyboard.press('Escape')

        if (size.name === 'phone') await page.locator('[data-test="global-search-toggle"]').click()
        const input = page.locator('[data-test="global-search-input"]')
        await expect(input).toHaveAttribute('placeholder', 'Suchen... (mind. 2 Zeichen)')
        await input.click()
        await expect(page.locator('[data-test="global-search-panel"]')).toContainText('Globale Suche')
        await input.fill('Kowal')
        const panel = page.locator('[data-test="global-search-panel"]')
        await expect(panel.locator('[data-search-category="customers"]')).toBeVisible()
        await expect(
          panel.locator('[data-search-category="customers"] [data-test="search-category-title"]'),
        ).toHaveText('Kunden')
        // Phone numbers grouped as people write them, not as stored.
        await expect(
          panel.locator('[data-search-category="customers"] [data-test="search-item-subtitle"]').first(),
        ).toContainText(/\d{3} \d{3} \d{3}/)
        await expect(panel).toContainText(/Insgesamt \d+ Ergebnisse für „Kowal“/)
        await insideWindow(page, '[data-test="global-search-panel"]')
        await noHorizontalOverflow(page)
        await page.screenshot({ path: join(shots, `${size.name}-${theme}-search.png`) })
        await page.keyboard.press('Escape')
        await expect(panel).toBeHidden()
      })
    })
  }
}
