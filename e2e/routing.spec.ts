import { test, expect } from './support/test'

test('a signed-out visitor is sent to sign-in', async ({ page }) => {
  await page.goto('/orders')
  await expect(page).toHaveURL(/\/sign-in$/)
})

test('unknown paths land on the not-found page', async ({ page }) => {
  await page.goto('/no/such/page')
  await expect(page).toHaveURL(/\/404$/)
  await expect(page.getByText("We can't find that page.")).toBeVisible()
})

test('a user without a module right lands on the fallback', async ({ page, signedIn }) => {
  await signedIn('worker')
  await page.goto('/customers')
  await expect(page).not.toHaveURL(/\/customers$/)
})

test('a page of a module not built yet says so', async ({ page, signedIn }) => {
  await signedIn()
  await page.goto('/maintenance/assets')
  await expect(page.locator('[data-test="not-available"]')).toBeVisible()
})
