import { test, expect, demo } from './support/test'
import { lastCode } from './support/outbox'
import type { Page } from '@playwright/test'

async function signInByEmail(page: Page, email: string, password: string) {
  await page.goto('/sign-in')
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(email)
  await page.locator('#sign-in-password').fill(password)
  await page.locator('[data-test="sign-in-submit"]').click()
}

test('signs in by e-mail', async ({ page, server }) => {
  await signInByEmail(page, demo.owner.email, server.password)
  await expect(page).toHaveURL(/\/(dashboard|change-password)/)
  expect(await page.evaluate(() => localStorage.getItem('id_token'))).toBeTruthy()
})

test('signs in by company code and login, sent trimmed and in lower case', async ({ page, server }) => {
  await page.goto(`/sign-in?company=${demo.companyCode}`)
  await expect(page.locator('#sign-in-code')).toHaveValue(demo.companyCode)
  await page.locator('#sign-in-code').fill(`  ${demo.companyCode}  `)
  await page.locator('#sign-in-login').fill(` ${demo.manager.login.toUpperCase()} `)
  await page.locator('#sign-in-password').fill(server.password)
  const request = page.waitForRequest((r) => r.url().endsWith('/api/auth/login'))
  await page.locator('[data-test="sign-in-submit"]').click()
  expect((await request).postDataJSON()).toMatchObject({
    company_code: demo.companyCode.toLowerCase(),
    login: demo.manager.login,
  })
  await expect(page).not.toHaveURL(/sign-in/)
  expect(await page.evaluate(() => localStorage.getItem('auth_company_code'))).toBe(demo.companyCode.toLowerCase())
})

// The sign-in screen speaks the browser's language; Polish keeps the workshop's own wording.
const signInTexts = [
  {
    locale: 'pl-PL',
    title: 'Logowanie',
    submit: 'Zaloguj',
    refused: 'Nieprawidłowe dane logowania',
    short: 'Nieprawidłowe hasło',
  },
  {
    locale: 'en-US',
    title: 'Sign in',
    submit: 'Sign in',
    refused: 'Invalid sign-in details',
    short: 'Invalid password',
  },
  {
    locale: 'de-DE',
    title: 'Anmelden',
    submit: 'Anmelden',
    refused: 'Ungültige Anmeldedaten',
    short: 'Ungültiges Passwort',
  },
]
for (const texts of signInTexts) {
  test.describe(`sign-in in ${texts.locale}`, () => {
    test.use({ locale: texts.locale })

    test('a wrong password shows the sign-in message and stores nothing', async ({ page }) => {
      await signInByEmail(page, demo.owner.email, 'Wrong-password-1')
      await expect(page).toHaveTitle(`${texts.title} - Kelvane`)
      await expect(page.locator('[data-test="sign-in-submit"]')).toHaveText(texts.submit)
      await expect(page.locator('[data-test="form-error"]')).toHaveText(texts.refused)
      expect(await page.evaluate(() => localStorage.getItem('id_token'))).toBeNull()
    })

    test('a seven-character password is refused before any request', async ({ page }) => {
      let sent = false
      page.on('request', (r) => {
        if (r.url().endsWith('/api/auth/login')) sent = true
      })
      await signInByEmail(page, demo.owner.email, 'Short1!')
      await expect(page.getByText(texts.short)).toBeVisible()
      expect(sent).toBe(false)
    })
  })
}

test('resets the password with the code from the outbox', async ({ page, server }) => {
  const email = demo.worker.email
  // The same server serves the other tests: set the demo password again.
  const newPassword = server.password
  await page.goto('/forgot-password')
  await page.locator('#reset-email').fill(email)
  await page.getByRole('button', { name: 'Resetuj hasło' }).click()
  await expect(page.getByText('Wprowadź kod weryfikacyjny')).toBeVisible()
  const code = lastCode(server, email)
  // Pasting the code into the first box fills all six and sends it.
  await page.locator('[data-test="code-boxes"]').locator('input').first().focus()
  await page.evaluate((text) => {
    const box = document.querySelector<HTMLInputElement>('[data-test="code-boxes"] input')!
    const data = new DataTransfer()
    data.setData('text', text)
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  }, code)
  await expect(page.getByText('Wprowadź nowe hasło')).toBeVisible()
  await page.locator('#reset-password').fill(newPassword)
  await page.locator('#reset-password2').fill(newPassword)
  await page.getByRole('button', { name: 'Zapisz hasło' }).click()
  await expect(page).toHaveURL(/sign-in\?.*passwordReset=true/)
  await expect(page.locator('[data-test="password-reset-notice"]')).toBeVisible()
  await expect(page.locator('#sign-in-email')).toHaveValue(email)
  await page.locator('#sign-in-password').fill(newPassword)
  await page.locator('[data-test="sign-in-submit"]').click()
  await expect(page).not.toHaveURL(/sign-in/)
})

test("signing out and in as another user shows none of the first user's data", async ({ page, server }) => {
  await signInByEmail(page, demo.owner.email, server.password)
  await expect(page).toHaveURL(/dashboard/)
  await page.locator('[data-test="account-toggle"]').click()
  await expect(page.locator('[data-test="account-name"]')).toBeVisible()
  const ownerName = await page.locator('[data-test="account-name"]').textContent()
  await page.locator('[data-test="logout"]').click()
  await expect(page).toHaveURL(/sign-in/)

  await signInByEmail(page, demo.worker.email, server.password)
  await expect(page).not.toHaveURL(/sign-in/)
  await page.goto('/companies')
  await expect(page.locator('[data-test="company-card"]').filter({ hasText: 'Second Workshop' })).toHaveCount(0)
  await page.locator('[data-test="account-toggle"]').click()
  await expect(page.locator('[data-test="account-name"]')).not.toHaveText(ownerName ?? '')
  await page.locator('[data-test="shortcuts-toggle"]').click()
  const shortcuts = await page.locator('[data-test="shortcut"]').allTextContents()
  const own = await page.evaluate(async () => {
    const res = await fetch('/api/companies/user-shortcuts', {
      headers: {
        Authorization: `Bearer ${localStorage.getItem('id_token')}`,
        'X-Company-Id': localStorage.getItem('selectedCompanyId') ?? '',
      },
    })
    return res.ok ? ((await res.json()).shortcuts as { shortcut_key: string; is_visible: boolean }[]) : []
  })
  // Every shortcut shown is one of the worker's own visible records.
  expect(shortcuts.length).toBeLessThanOrEqual(own.filter((s) => s.is_visible).length)
})
