import { test, expect, demo, signIn, startServer } from './support/test'
import type { Browser, Page } from '@playwright/test'
import type { RunningServer } from './support/server'

// Saving preferences changes the demo users, so these tests use a server of their own.
// The demo users' profile language is Polish, so the page speaks Polish until changed.
test.describe.configure({ mode: 'serial', timeout: 90_000 })
let server: RunningServer
test.beforeAll(async () => {
  server = await startServer()
})
test.afterAll(async () => {
  await server?.stop()
})

async function openSettings(browser: Browser, email: string): Promise<Page> {
  const page = await (await browser.newContext()).newPage()
  await signIn(page, email, { password: server.password, baseUrl: server.url })
  await page.goto(`${server.url}/settings/preferences`)
  await expect(page).toHaveURL(/\/settings\/application$/)
  await expect(page.getByTestId('app-preferences')).toBeVisible()
  return page
}

test('the owner sees five sections, a worker three', async ({ browser }) => {
  const owner = await openSettings(browser, demo.owner.email)
  await expect(owner.getByTestId('app-advance')).toBeVisible()
  await expect(owner.locator('section[data-test^="app-"]')).toHaveCount(5)
  await owner.context().close()
  const worker = await openSettings(browser, demo.worker.email)
  await expect(worker.getByTestId('app-shortcuts')).toBeVisible()
  await expect(worker.locator('section[data-test^="app-"]')).toHaveCount(3)
  await worker.context().close()
})

test('the advance threshold: 1–100 whole numbers only; unchecking saves null', async ({ browser }) => {
  const page = await openSettings(browser, demo.owner.email)
  const section = page.getByTestId('app-advance')
  const save = section.getByTestId('save-advance')
  await section.locator('#app-advance-required').check()
  await expect(section.locator('#app-advance-percent')).toHaveValue('30')
  for (const bad of ['0', '12.5']) {
    await section.locator('#app-advance-percent').fill(bad)
    await expect(section.getByText('Podaj liczbę całkowitą od 1 do 100')).toBeVisible()
    await expect(save).toBeDisabled()
  }
  await section.locator('#app-advance-percent').fill('40')
  let request = page.waitForRequest((r) => r.url().endsWith('/api/companies/settings/sales'))
  await save.click()
  expect((await request).postDataJSON()).toEqual({ advance_required_percent: 40 })
  await expect(page.getByText('Próg zaliczki został zapisany.')).toBeVisible()

  await section.locator('#app-advance-required').uncheck()
  request = page.waitForRequest((r) => r.url().endsWith('/api/companies/settings/sales'))
  await save.click()
  expect((await request).postDataJSON()).toEqual({ advance_required_percent: null })
  await page.context().close()
})

test('a theme applies at once and "Przywróć" returns to the loaded one', async ({ browser }) => {
  const page = await openSettings(browser, demo.manager.email)
  const html = page.locator('html')
  const before = await html.getAttribute('data-bs-theme')
  const target = before === 'dark' ? 'light' : 'dark'
  await page.getByTestId(`theme-${target}`).click()
  await expect(html).toHaveAttribute('data-bs-theme', target)
  await expect(page.getByTestId('unsaved-count')).toHaveText('1 niezapisana zmiana')
  await page.getByRole('button', { name: 'Przywróć' }).click()
  await expect(html).toHaveAttribute('data-bs-theme', before ?? 'light')
  await expect(page.getByTestId('unsaved-count')).toHaveCount(0)
  await page.context().close()
})

test('saving the language "de" switches the client to de-DE', async ({ browser }) => {
  const page = await openSettings(browser, demo.manager.email)
  await page.locator('#app-language').selectOption('de')
  await page.locator('#app-timezone').selectOption('Europe/Berlin')
  await expect(page.getByTestId('unsaved-count')).toHaveText('2 niezapisane zmiany')
  const request = page.waitForRequest((r) => r.url().endsWith('/api/user/settings') && r.method() === 'PATCH')
  await page.getByTestId('save-preferences').click()
  expect((await request).postDataJSON()).toMatchObject({ language: 'de', timezone: 'Europe/Berlin' })
  await expect(page.locator('html')).toHaveAttribute('lang', 'de-DE')
  await expect(page.getByTestId('save-preferences')).toHaveText('Änderungen speichern')
  await expect(page.getByTestId('figure-language')).toHaveText('Deutsch')
  await page.context().close()
})

test('dragging the fourth shortcut to the top saves it with sort_order 1', async ({ browser }) => {
  const page = await openSettings(browser, demo.owner.email)
  const items = page.getByTestId('shortcut-item')
  await expect(items.first()).toBeVisible()
  const fourth = await items.nth(3).getAttribute('data-key')
  await items.nth(3).dragTo(items.first())
  await expect(items.first()).toHaveAttribute('data-key', fourth!)
  const request = page.waitForRequest((r) => r.url().endsWith('/api/companies/user-shortcuts') && r.method() === 'PUT')
  await page.getByTestId('save-shortcuts').click()
  const sent = (await request).postDataJSON().shortcuts as { shortcut_key: string; sort_order: number }[]
  expect(sent[0]).toMatchObject({ shortcut_key: fourth, sort_order: 1 })
  expect(sent.map((s) => s.sort_order)).toEqual(sent.map((_, i) => i + 1))
  await expect(page.getByText('Skróty zostały zapisane.')).toBeVisible()
  await page.reload()
  await expect(page.getByTestId('shortcut-item').first()).toHaveAttribute('data-key', fourth!)
  await page.context().close()
})
