import { test, expect, demo } from './support/test'
import type { Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(120_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

async function signIn(page: Page, password: string) {
  await page.goto('/sign-in')
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill(demo.owner.email)
  await page.locator('#sign-in-password').fill(password)
  await page.locator('[data-test="sign-in-submit"]').click()
  // Password hashing takes a while on a loaded machine.
  await expect(page).not.toHaveURL(/sign-in/, { timeout: 20_000 })
  await expect.poll(() => page.evaluate(() => localStorage.getItem('selectedCompanyId'))).not.toBeNull()
  // The demo owner speaks Polish; the texts below are the English ones.
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
}

// A machine of its own, so the days it is booked on are free whatever the demo season holds.
async function addMachine(page: Page, baseUrl: string): Promise<number> {
  const auth = await page.evaluate(() => ({
    token: localStorage.getItem('id_token'),
    company: localStorage.getItem('selectedCompanyId'),
  }))
  const headers = { Authorization: `Bearer ${auth.token}`, 'X-Company-Id': String(auth.company) }
  const added = await page.request.post(`${baseUrl}/api/companies/renting/equipment/add`, {
    headers,
    data: { name: 'Zagęszczarka płytowa E2E', quantity_available: 1 },
  })
  expect(added.status()).toBe(201)
  const { id } = (await added.json()) as { id: number }
  const offer = await page.request.put(`${baseUrl}/api/companies/renting/equipment/${id}/update`, {
    headers,
    data: { is_available_for_rent: true, price_per_hour: '20.00', price_per_day: '100.00', price_currency: 'PLN' },
  })
  expect(offer.status()).toBe(204)
  return id
}

const localDate = (offsetDays: number) => {
  const d = new Date()
  d.setDate(d.getDate() + offsetDays)
  const p = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`
}

async function dragAcross(page: Page, from: string, to: string) {
  const a = await page.locator(`[data-test="${from}"]`).boundingBox()
  const b = await page.locator(`[data-test="${to}"]`).boundingBox()
  if (!a || !b) throw new Error('timeline cells not on screen')
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2)
  await page.mouse.down()
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 })
  await page.mouse.up()
}

test('book a machine by dragging in the calendar, an overlapping booking refused, hand over, return and the bill', async ({
  page,
  server,
}) => {
  await signIn(page, server.password)
  const machine = await addMachine(page, server.url)

  await page.goto('/rentals/calendar')
  await tid(page, 'calendar-view-machines').click()
  const cell = (offset: number) => `timeline-cell-${machine}-${localDate(offset)}`
  await expect(tid(page, cell(2))).toBeVisible()

  // Two days from the day after tomorrow: 08:00 of the first to 16:00 of the last.
  await dragAcross(page, cell(2), cell(3))
  const modal = tid(page, 'add-rental-modal')
  await expect(modal).toBeVisible()
  await expect(tid(page, 'rental-start')).toHaveValue(`${localDate(2)}T08:00`)
  await expect(tid(page, 'rental-end')).toHaveValue(`${localDate(3)}T16:00`)
  await expect(tid(page, 'rental-machine')).toHaveValue(String(machine))
  await tid(page, 'rental-customer-name').fill('Kamieniarstwo Wierzbicki')
  await tid(page, 'rental-save').click()
  await expect(page.getByText('Rental added').first()).toBeVisible()
  await expect(modal).toBeHidden()
  const bar = page.locator('[data-test^="timeline-bar-reservation-"]', { hasText: 'Wierzbicki' })
  await expect(bar).toBeVisible()

  // The same machine for an overlapping period (drawn from a free day back over the
  // booked one) is refused with the server's reason.
  await dragAcross(page, cell(4), cell(3))
  await expect(modal).toBeVisible()
  await tid(page, 'rental-customer-name').fill('Ewa Sadowska')
  await tid(page, 'rental-save').click()
  await expect(page.getByText('The machine is not available in the chosen period').first()).toBeVisible()
  await expect(modal).toBeVisible()
  await modal.getByRole('button', { name: 'Cancel' }).click()
  await expect(page.locator('[data-test^="timeline-bar-reservation-"]', { hasText: 'Sadowska' })).toHaveCount(0)

  // Hand the machine over, take it back and read the bill: one whole day and eight hours
  // capped at the daily price.
  await bar.click()
  await tid(page, 'rental-full-details').click()
  await expect(page).toHaveURL(/\/rentals\/reservation\/\d+/)
  await expect(tid(page, 'reservation-status')).toHaveText('Confirmed')
  await tid(page, 'rental-main-action').click()
  await expect(page.getByText('Equipment handed to the customer').first()).toBeVisible()
  await expect(tid(page, 'reservation-status')).toHaveText('In progress')
  await tid(page, 'rental-main-action').click()
  await expect(page.getByText('Rental finished').first()).toBeVisible()
  await expect(tid(page, 'reservation-status')).toHaveText('Completed')
  await expect(tid(page, 'rental-main-action')).toHaveCount(0)
  const bill = tid(page, 'rental-billing')
  await expect(bill).toContainText('1 pcs · 2 days')
  await expect(tid(page, 'rental-final-price')).toContainText('200.00')
  await expect(page.getByText('rental closed')).toBeVisible()
})

test('a machine with a category and a photo, and a planned usage in the usages list', async ({ page, server }) => {
  await signIn(page, server.password)
  await page.goto('/rentals/equipment/add')
  await tid(page, 'machine-name').fill('Piła łańcuchowa E2E')
  await tid(page, 'category-new-name').fill('Piły E2E')
  await tid(page, 'category-add').click()
  await expect(tid(page, 'category-chip').filter({ hasText: 'Piły E2E' })).toHaveAttribute('aria-pressed', 'true')
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    'base64',
  )
  await page
    .locator('[data-test="machine-photos"] input[type="file"]')
    .setInputFiles({ name: 'pila.png', mimeType: 'image/png', buffer: png })
  await expect(page.locator('[data-test="machine-photos"] li', { hasText: 'pila.png' })).toBeVisible()
  await expect(tid(page, 'machine-save')).toBeEnabled()
  await tid(page, 'machine-save').click()
  await expect(page.getByText('The equipment has been added.').first()).toBeVisible()
  await expect(page).toHaveURL(/\/rentals\/equipment\/\d+$/)
  await expect(tid(page, 'gallery-main')).toBeVisible()
  await expect(tid(page, 'machine-categories')).toContainText('Piły E2E')
  const machine = Number(page.url().split('/').pop())

  // A usage planned for tomorrow shows in the list view of the usages calendar.
  const auth = await page.evaluate(() => ({
    token: localStorage.getItem('id_token'),
    company: localStorage.getItem('selectedCompanyId'),
  }))
  const planned = await page.request.post(`${server.url}/api/companies/renting/equipment/${machine}/internal-usages`, {
    headers: { Authorization: `Bearer ${auth.token}`, 'X-Company-Id': String(auth.company) },
    data: {
      title: 'Cięcie drewna na wiatę',
      usage_date: localDate(1),
      start_time: '09:00',
      end_time: '12:00',
      quantity: 1,
    },
  })
  expect(planned.status()).toBe(201)
  await page.goto('/rentals/internal-usages')
  await tid(page, 'usages-calendar').locator('.fc-listMonth-button').click()
  if (localDate(1).slice(0, 7) !== localDate(0).slice(0, 7)) await page.locator('.fc-next-button').click()
  await expect(page.locator('.fc-list-event', { hasText: 'Cięcie drewna na wiatę' })).toBeVisible()
})
