import { test, expect } from './support/test'
import type { Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
// Several round trips on a shared, busy machine.
test.setTimeout(150_000)

async function signIn(signedIn: (who?: 'owner') => Promise<Page>) {
  const page = await signedIn('owner')
  // The demo owner's profile speaks Polish; these checks read the English texts.
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
}

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

test('a company customer from the registry: create, find, edit with the shared e-mail rule, delete', async ({
  page,
  signedIn,
}) => {
  await signIn(signedIn)
  await page.goto('/customers')
  await expect(tid(page, 'customers-title')).toHaveText(/^Customers \(\d+\)$/)

  // Create through the registry lookup.
  await tid(page, 'add-customer').click()
  await expect(page).toHaveURL(/\/customers\/create$/)
  await expect(page.locator('#country')).toHaveValue('PL')
  await expect(page.locator('#phone_code')).toHaveValue('48')
  await tid(page, 'type-company').click()
  await expect(page.locator('label[for="first_name"]')).toHaveText('Contact person first name')
  const lookup = page.waitForRequest((r) => r.url().includes('/api/registry/company?nip=5260700004'))
  await page.locator('#vat_id').pressSequentially('526-070-00-04')
  await lookup
  const suggestion = tid(page, 'registry-suggestion')
  await expect(suggestion).toContainText('Kamieniarstwo Nowak Sp. z o.o.')
  await expect(suggestion).toContainText('ul. Marszałkowska 84, 00-514 Warszawa')
  await page.locator('#vat_id').press('ArrowDown')
  await page.locator('#vat_id').press('Enter')
  await expect(page.locator('#name')).toHaveValue('Kamieniarstwo Nowak Sp. z o.o.')
  await expect(page.locator('#vat_id')).toHaveValue('5260700004')
  await expect(page.locator('#regon_id')).toHaveValue('145220002')
  await expect(page.locator('#city')).toHaveValue('Warszawa')
  await expect(page.locator('#zip_code')).toHaveValue('00-514')
  await page.locator('#first_name').fill('Marek')
  await page.locator('#last_name').fill('Nowak')
  await page.locator('#email').fill('marek@kamieniarstwo-nowak.example.pl')
  await tid(page, 'customer-submit').click()
  await expect(page.getByText('Customer added successfully')).toBeVisible()
  await expect(page).toHaveURL(/\/customers$/)

  // Find it by search.
  await tid(page, 'customers-search').fill('kamieniarstwo nowak')
  const listCall = page.waitForResponse(
    (r) => r.url().includes('/api/companies/customers?') && r.url().includes('search='),
  )
  await tid(page, 'customers-search').press('Enter')
  await listCall
  const rows = tid(page, 'customer-row')
  await expect(rows).toHaveCount(1)
  await expect(rows.first()).toContainText('Kamieniarstwo Nowak Sp. z o.o.')
  await expect(rows.first()).toContainText('Marek Nowak')
  await expect(tid(page, 'customers-title')).toHaveText('Customers (1)')

  // The search lives in the address: a reload shows the same list.
  await expect(page).toHaveURL(/[?&]search=kamieniarstwo(\+|%20)nowak/)
  await page.reload()
  await expect(tid(page, 'customers-search')).toHaveValue('kamieniarstwo nowak')
  await expect(tid(page, 'customer-row')).toHaveCount(1)

  // Open and edit; an address the shared e-mail rule refuses is stopped at its field
  // before any request (client and server use the same rule).
  await rows.first().getByRole('link', { name: 'Kamieniarstwo Nowak Sp. z o.o.' }).click()
  await expect(tid(page, 'customer-name')).toHaveText('Kamieniarstwo Nowak Sp. z o.o.')
  await expect(tid(page, 'customer-vat')).toHaveText('5260700004')
  await tid(page, 'customer-edit').click()
  await expect(page.locator('#name')).toHaveValue('Kamieniarstwo Nowak Sp. z o.o.')
  await page.locator('#email').fill('marek..nowak@kamieniarstwo-nowak.example.pl')
  await page.locator('#city').fill('Kraków')
  let updates = 0
  page.on('request', (r) => {
    if (r.url().includes('/update')) updates += 1
  })
  await tid(page, 'customer-submit').click()
  await expect(tid(page, 'error-email')).toHaveText('Invalid email address')
  expect(updates).toBe(0)
  await expect(page).toHaveURL(/\/edit$/)

  await page.locator('#email').fill('marek.nowak@kamieniarstwo-nowak.example.pl')
  await tid(page, 'customer-submit').click()
  await expect(page.getByText('Customer updated successfully')).toBeVisible()
  await expect(page).toHaveURL(/\/customers$/)

  // Delete from the list.
  await tid(page, 'customers-search').fill('kamieniarstwo')
  await tid(page, 'customers-search').press('Enter')
  await expect(tid(page, 'customer-row')).toHaveCount(1)
  await tid(page, 'customer-row').first().locator('[data-test="customer-delete"]').click()
  const modal = tid(page, 'delete-customer-modal')
  await expect(modal).toContainText('Are you sure you want to delete this customer? This action cannot be undone.')
  const del = page.waitForRequest((r) => r.method() === 'DELETE')
  await modal.locator('[data-test="confirm-button"]').click()
  expect((await del).url()).not.toContain('force=1')
  await expect(page.getByText('Customer deleted successfully')).toBeVisible()
  await expect(tid(page, 'customers-empty-search')).toContainText('No customer matches the entered phrase.')
})

test('the form shows client validation and a company without a name is refused', async ({ page, signedIn }) => {
  await signIn(signedIn)
  // Entered from the list: the client is loaded at a one-segment path.
  await page.goto('/customers')
  await tid(page, 'add-customer').click()
  await tid(page, 'type-company').click()
  await tid(page, 'customer-submit').click()
  await expect(tid(page, 'error-name')).toHaveText('Company name is required')
  // Switching the type clears the validation state.
  await tid(page, 'type-individual').click()
  await expect(tid(page, 'error-name')).toHaveCount(0)
  await tid(page, 'customer-submit').click()
  await expect(tid(page, 'error-first_name')).toHaveText('Provide a first or last name')
})
