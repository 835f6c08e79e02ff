import { test, expect } from './support/test'

test('the server answers the probe and serves the client on a deep path', async ({ page, request, server }) => {
  const probe = await request.head(`${server.apiUrl}`)
  expect(probe.ok()).toBeTruthy()

  const response = await page.goto('/some/deep/client/route')
  expect(response?.status()).toBe(200)
  await expect(page.locator('#app')).toBeAttached()
  await expect(page).toHaveTitle(/Kelvane/)
})
