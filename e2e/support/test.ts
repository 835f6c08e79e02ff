import { test as base, expect, type Page } from '@playwright/test'
import { startServer, type RunningServer } from './server'

export const demo = {
  owner: { email: 'owner@demo.kelvane.test', login: 'owner' },
  manager: { email: 'manager@demo.kelvane.test', login: 'manager' },
  worker: { email: 'worker@demo.kelvane.test', login: 'worker' },
  companyCode: 'DEMO01',
  secondCompanyCode: 'DEMO02',
}

export type DemoUser = 'owner' | 'manager' | 'worker'

export interface SignInOptions {
  password: string
  /** The server's address when the test file runs a server of its own; empty for the worker's. */
  baseUrl?: string
  /** Also wait until the client has chosen a company (pages that need one). */
  waitForCompany?: boolean
}

/** Signs in through the e-mail tab of the sign-in form and waits to leave it. */
export async function signIn(page: Page, email: string, options: SignInOptions): Promise<Page> {
  await page.goto(`${options.baseUrl ?? ''}/sign-in`)
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(email)
  await page.locator('#sign-in-password').fill(options.password)
  await page.locator('[data-test="sign-in-submit"]').click()
  await expect(page).not.toHaveURL(/sign-in/)
  if (options.waitForCompany) {
    await expect.poll(() => page.evaluate(() => localStorage.getItem('selectedCompanyId'))).not.toBeNull()
  }
  return page
}

// One real server per worker; baseURL points at it, so page.goto('/sign-in') works.
// `signedIn('worker')` signs the test's page in as a demo user of that server.
export const test = base.extend<
  { signedIn: (who?: DemoUser, options?: Partial<SignInOptions>) => Promise<Page> },
  { server: RunningServer }
>({
  server: [
    // Playwright reads the fixture's dependencies from this destructuring pattern.
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const server = await startServer()
      await use(server)
      await server.stop()
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ server }, use) => use(server.url),
  signedIn: async ({ page, server }, use) => {
    await use((who = 'owner', options = {}) => signIn(page, demo[who].email, { password: server.password, ...options }))
  },
})

export { expect, startServer }
