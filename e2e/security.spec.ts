import { test, expect, demo, signIn as signInAs, startServer } from './support/test'
import { lastCode } from './support/outbox'
import type { Browser, Page } from '@playwright/test'
import type { RunningServer } from './support/server'

// These tests change passwords, so they run against a server of their own.
// The demo users' profile language is Polish, so the pages speak Polish.
test.describe.configure({ mode: 'serial', timeout: 90_000 })
let server: RunningServer
test.beforeAll(async () => {
  server = await startServer()
})
test.afterAll(async () => {
  await server?.stop()
})

function signIn(page: Page, email: string, password: string) {
  return signInAs(page, email, { password, baseUrl: server.url })
}

async function signedInPage(browser: Browser, email: string, password: string) {
  const context = await browser.newContext({ locale: 'en-US' })
  const page = await context.newPage()
  await signIn(page, email, password)
  return page
}

test('changes the password with the strength meter and signs in with the new one', async ({ browser }) => {
  const page = await signedInPage(browser, demo.worker.email, server.password)
  await page.goto(`${server.url}/settings/security`)
  await expect(page.getByRole('heading', { name: 'Logowanie i bezpieczeństwo' })).toBeVisible()

  const submit = page.getByTestId('change-password')
  await page.locator('#sec-current-password').fill(server.password)
  await page.locator('#sec-new-password').fill('abcdefgh')
  await expect(page.getByTestId('password-strength')).toHaveAttribute('data-score', '1')
  await page.locator('#sec-repeat-password').fill('abcdefgh')
  await expect(submit).toBeDisabled()
  await page.locator('#sec-new-password').fill('Żółwik12')
  await page.locator('#sec-repeat-password').fill('Żółwik12')
  await expect(page.getByTestId('password-strength-label')).toHaveText('Dostateczne')
  await expect(submit).toBeEnabled()
  await submit.click()
  await expect(page.getByText('Hasło zostało zmienione.')).toBeVisible()
  await page.context().close()

  const fresh = await signedInPage(browser, demo.worker.email, 'Żółwik12')
  await expect(fresh).not.toHaveURL(/sign-in/)
  await fresh.context().close()
})

test('emergency codes are shown once, download as a file, and work once in the reset', async ({ browser }) => {
  const email = demo.manager.email
  const page = await signedInPage(browser, email, server.password)
  await page.goto(`${server.url}/settings/security`)
  await page.getByTestId('generate-codes').click()
  const dialog = page.getByTestId('codes-modal')
  await dialog.locator('#sec-codes-password').fill(server.password)
  await dialog.getByRole('button', { name: 'Generuj' }).click()
  await expect(dialog.getByTestId('emergency-code')).toHaveCount(10)
  const codes = await dialog.getByTestId('emergency-code').allTextContents()

  const download = page.waitForEvent('download')
  await dialog.getByTestId('download-codes').click()
  const file = await download
  expect(file.suggestedFilename()).toBe('kody-awaryjne-kelvane.txt')
  const { readFileSync } = await import('node:fs')
  const text = readFileSync((await file.path())!, 'utf8')
  expect(text.split('\n').slice(0, 4)).toEqual([
    'Kody awaryjne Kelvane',
    'Każdego kodu można użyć raz, zamiast kodu wysyłanego mailem.',
    '',
    codes[0].trim(),
  ])

  // Closing forgets the codes; new ones need the password again.
  await dialog.getByRole('button', { name: 'Zamknij' }).last().click()
  await expect(page.getByTestId('recovery-codes-remaining')).toHaveText('Pozostało kodów: 10')
  await page.getByTestId('generate-codes').click()
  await expect(page.getByTestId('codes-modal').getByTestId('emergency-code')).toHaveCount(0)
  await expect(page.locator('#sec-codes-password')).toBeVisible()
  await page.context().close()

  const useCode = async (anon: Page, code: string) => {
    await anon.goto(`${server.url}/forgot-password`)
    await anon.locator('#reset-email').fill(email)
    await anon.getByRole('button', { name: 'Resetuj hasło' }).click()
    await expect(anon.getByText('Wprowadź kod weryfikacyjny')).toBeVisible()
    await anon.getByRole('button', { name: 'Nie mam dostępu do skrzynki — użyję kodu awaryjnego' }).click()
    await anon.locator('[data-test="emergency-code"]').fill(code.toLowerCase())
    await anon.getByRole('button', { name: 'Potwierdź' }).click()
  }

  const anon = await (await browser.newContext()).newPage()
  await useCode(anon, codes[0].trim())
  await expect(anon.getByText('Wprowadź nowe hasło')).toBeVisible()
  await anon.locator('#reset-password').fill('Awaryjne-Haslo9')
  await anon.locator('#reset-password2').fill('Awaryjne-Haslo9')
  await anon.getByRole('button', { name: 'Zapisz hasło' }).click()
  await expect(anon).toHaveURL(/sign-in.*passwordReset=true/)

  await useCode(anon, codes[0].trim())
  await expect(anon.locator('[data-test="code-error"]')).toBeVisible()
  await expect(anon.getByText('Wprowadź nowe hasło')).toHaveCount(0)
  // The mailed reset code still arrives as usual.
  expect(lastCode(server, email)).toMatch(/^\d{6}$/)
  await anon.context().close()
})

test('closing another session on the devices page refuses that session’s token', async ({ browser, request }) => {
  const email = demo.owner.email
  const other = await signedInPage(browser, email, server.password)
  const otherToken = await other.evaluate(() => localStorage.getItem('id_token'))
  const page = await signedInPage(browser, email, server.password)

  await page.goto(`${server.url}/settings/devices`)
  await expect(page.getByRole('heading', { name: 'Urządzenia', exact: true })).toBeVisible()
  const rows = page.getByTestId('device-row')
  await expect(rows).toHaveCount(2)
  await page.getByTestId('device-logout').first().click()
  await page.getByTestId('confirm-button').click()
  await expect(page.getByText('Urządzenie zostało wylogowane.')).toBeVisible()
  await expect(rows).toHaveCount(1)

  const refused = await request.get(`${server.apiUrl}/user/security`, {
    headers: { Authorization: `Bearer ${otherToken}` },
  })
  expect(refused.status()).toBe(401)
  const mine = await page.evaluate(() => localStorage.getItem('id_token'))
  const ok = await request.get(`${server.apiUrl}/user/security`, { headers: { Authorization: `Bearer ${mine}` } })
  expect(ok.status()).toBe(200)
  await other.context().close()
  await page.context().close()
})
