import type { Page } from '@playwright/test'
import { test, expect } from './support/test'

// The demo owner belongs to both demo companies; the companies page switches between them.
async function switchTo(page: Page, company: string) {
  await page.goto('/companies')
  const card = page.locator('[data-test="company-card"]').filter({ hasText: company })
  const before = await page.evaluate(() => localStorage.getItem('selectedCompanyId'))
  await card.locator('[data-test="select-company"]').click()
  await expect.poll(() => page.evaluate(() => localStorage.getItem('selectedCompanyId'))).not.toBe(before)
}

const REQUEST = 'Parapety z konglomeratu kwarcowego'

test('a second company bids on a request, the publisher accepts it and the other offers are rejected', async ({
  page,
  signedIn,
}) => {
  // Three company switches, each a full reload of the client.
  test.setTimeout(120_000)
  await signedIn('owner', { waitForCompany: true })

  // The second workshop finds the demo workshop's request and makes an offer.
  await switchTo(page, 'Second Workshop')
  await page.goto('/work-requests')
  await page.locator('[data-test="browse-search"]').fill('konglomeratu')
  // The search applies after a pause; wait for it before opening the row.
  const rows = page.locator('[data-test="browse-row"]')
  await expect(rows).toHaveCount(1)
  await expect(rows).toContainText(REQUEST)
  await expect(page).toHaveURL(/search=/)
  await rows.click()
  await expect(page.locator('[data-test="request-title"]')).toContainText(REQUEST)
  await page.locator('[data-test="make-offer"]').click()
  await expect(page.locator('[data-test="offer-price"]')).toHaveValue('0')
  await page.locator('[data-test="offer-price"]').fill('8900')
  // Only the digits of the duration stay.
  await page.locator('[data-test="offer-duration"]').fill('7 dni')
  await expect(page.locator('[data-test="offer-duration"]')).toHaveValue('7')
  await page.locator('[data-test="offer-note"]').fill('Montaż w cenie.')
  await page.locator('[data-test="offer-submit"]').click()
  await expect(page.locator('[data-test="offer-modal"]')).toHaveCount(0)
  await expect(page.locator('[data-test="my-offer"] [data-test="offer-status"]')).toHaveText(/Oczekująca|Pending/)
  await expect(page.locator('[data-test="cancel-offer"]')).toBeVisible()

  // The demo workshop accepts it among the offers received.
  await switchTo(page, 'Demo Workshop')
  await page.goto('/my-work-requests')
  await page.locator('[data-test="my-request-row"]').filter({ hasText: REQUEST }).getByRole('link').first().click()
  const offers = page.locator('[data-test="received-offer"]')
  await expect(offers).toHaveCount(3)
  const second = offers.filter({ has: page.locator('text=Second Workshop') })
  await second.locator('[data-test="offer-accept"]').click()
  await expect(second.locator('[data-test="offer-status"]')).toHaveText(/Zaakceptowana|Accepted/)
  for (const other of await offers.filter({ hasNot: page.locator('text=Second Workshop') }).all()) {
    await expect(other.locator('[data-test="offer-status"]')).toHaveText(/Odrzucona|Rejected/)
    await expect(other.locator('[data-test="offer-accept"]')).toHaveCount(0)
  }
  await expect(second.locator('[data-test="offer-revert"]')).toBeVisible()

  // The bidder now sees its offer accepted, ready to become a quote.
  await switchTo(page, 'Second Workshop')
  await page.goto('/my-work-requests-offers')
  const mine = page.locator('[data-test="my-offer-row"]').filter({ hasText: REQUEST })
  await expect(mine.locator('[data-test="offer-status"]')).toHaveText(/Zaakceptowana|Accepted/)
})
