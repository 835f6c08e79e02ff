import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { test, expect } from './support/test'
import { serverBinary, webDist } from './support/server'

test('first start on a dark system shows a dark splash, then switches to light', async ({ browser, baseURL }) => {
  const context = await browser.newContext({ colorScheme: 'dark', baseURL })
  const page = await context.newPage()
  // Hold the main script back so the splash can be seen.
  let release: () => void = () => undefined
  const held = new Promise<void>((ok) => (release = ok))
  await page.route(/\/assets\/index-[^/]+\.js$/, async (route) => {
    await held
    await route.continue()
  })
  await page.goto('/sign-in', { waitUntil: 'commit' })
  await expect(page.locator('html')).toHaveAttribute('data-bs-theme', 'dark')
  const splash = page.getByTestId('splash')
  await expect(splash).toBeVisible()
  await expect(splash).toContainText('Loading...')
  await expect(splash).toHaveCSS('background-color', 'rgb(21, 21, 33)')
  release()
  await expect(splash).toBeHidden()
  await expect(page.locator('html')).toHaveAttribute('data-bs-theme', 'light')
  expect(await page.evaluate(() => localStorage.getItem('kt_theme_mode_value'))).toBe('light')
  await context.close()
})

test('the sign-in page carries its title and a client route reloads to the same page', async ({ page }) => {
  await page.goto('/sign-in')
  await expect(page).toHaveTitle('Sign in - Kelvane')
  await page.goto('/forgot-password')
  await expect(page).toHaveTitle('Forgotten password - Kelvane')
  await page.reload()
  await expect(page).toHaveURL(/\/forgot-password$/)
  await expect(page).toHaveTitle('Forgotten password - Kelvane')
  await expect(page.locator('body')).not.toHaveClass(/page-loading/)
})

function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const srv = createServer()
    srv.once('error', fail)
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as { port: number }).port
      srv.close(() => ok(port))
    })
  })
}

async function launch(port: number, db: string, password: string): Promise<ChildProcess> {
  const child = spawn(
    serverBinary(),
    ['--listen', `127.0.0.1:${port}`, '--db', db, '--web', webDist(), '--seed-demo'],
    {
      env: { ...process.env, KELVANE_DEMO_PASSWORD: password },
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  )
  await new Promise<void>((ok, fail) => {
    const timer = setTimeout(() => fail(new Error('kelvane-server did not start')), 20_000)
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (line.includes('listening on')) {
        clearTimeout(timer)
        ok()
      }
    })
    child.once('exit', (code) => fail(new Error(`kelvane-server exited with ${code}`)))
  })
  return child
}

async function halt(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null) return
  const exited = new Promise((ok) => child.once('exit', ok))
  child.kill('SIGTERM')
  await Promise.race([exited, new Promise((ok) => setTimeout(ok, 3000))])
  if (child.exitCode === null) child.kill('SIGKILL')
}

test('losing the server shows the offline pill; its return hides it with "Connection restored"', async ({
  browser,
}) => {
  test.setTimeout(60_000)
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-e2e-offline-'))
  const db = join(dir, 'kelvane.db')
  const password = 'Offline-e2e-Passw0rd!'
  const port = await freePort()
  const origin = `http://127.0.0.1:${port}`
  let server = await launch(port, db, password)
  try {
    const res = await fetch(`${origin}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({ email: 'owner@demo.kelvane.test', password }),
    })
    expect(res.ok, `${res.status} ${await res.clone().text()}`).toBeTruthy()
    const session = (await res.json()) as { api_token: string; company_id?: number }
    const context = await browser.newContext({ baseURL: origin })
    await context.addInitScript(
      ([token, company]) => {
        if (!localStorage.getItem('id_token')) localStorage.setItem('id_token', token)
        // English screen: the demo owner's profile language (Polish) counts as already applied.
        localStorage.setItem('app-locale', 'en-US')
        localStorage.setItem('app-locale-user-source', 'pl-PL')
        if (company && !localStorage.getItem('selectedCompanyId')) localStorage.setItem('selectedCompanyId', company)
      },
      [session.api_token, session.company_id ? String(session.company_id) : ''],
    )
    const page = await context.newPage()
    await page.goto('/dashboard')
    await expect(page.getByTestId('app-sidebar')).toBeVisible()
    const pill = page.getByTestId('offline-indicator')
    await expect(pill).toBeHidden()

    await halt(server)
    // The browser telling us it is back online makes the client probe at once.
    await page.evaluate(() => window.dispatchEvent(new Event('online')))
    await expect(pill).toBeVisible()
    await expect(pill).toContainText('No internet connection')
    await expect(pill).toContainText('Check again')

    server = await launch(port, db, password)
    await expect(pill).toBeHidden({ timeout: 15_000 })
    await expect(page.getByText('Connection restored')).toBeVisible()
    await context.close()
  } finally {
    await halt(server)
    rmSync(dir, { recursive: true, force: true })
  }
})
