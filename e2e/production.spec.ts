import { test, expect, signIn, type Page } from './support/test'

// Two browsers and a seeded server on a shared, loaded machine: generous waits.
test.setTimeout(180_000)
const slow = { timeout: 45_000 }

// Makes a fresh order through the API; it starts at the default group's first stage.
async function createOrder(page: Page, title: string): Promise<{ id: number; order_number: string }> {
  return page.evaluate(async (t) => {
    const res = await fetch('/api/companies/orders', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${localStorage.getItem('id_token')}`,
        'X-Company-Id': localStorage.getItem('selectedCompanyId') ?? '',
      },
      body: JSON.stringify({ title: t }),
    })
    return res.json()
  }, title)
}

// Sortable runs in its pointer mode, so a plain mouse drag in small steps moves a card.
async function drag(page: Page, from: string, to: string) {
  const source = page.locator(from)
  const target = page.locator(to)
  await source.scrollIntoViewIfNeeded()
  const a = await source.boundingBox()
  const b = await target.boundingBox()
  if (!a || !b) throw new Error('nothing to drag')
  await page.mouse.move(a.x + a.width / 2, a.y + 20)
  await page.mouse.down()
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + 30, { steps: 5 })
  await page.mouse.move(b.x + b.width / 2, b.y + 40, { steps: 20 })
  await page.mouse.up()
}

test('a card dragged in one window moves in another without a reload', async ({ page, signedIn, browser, server }) => {
  await signedIn('owner', { waitForCompany: true })
  const order = await createOrder(page, 'Blat kuchenny z kwarcu')
  await page.goto('/production/board')
  await expect(page.getByTestId('board-name')).toBeVisible(slow)
  const columns = page.locator('[data-test^="board-column-"]')
  const first = await columns.nth(0).getAttribute('data-test')
  const second = await columns.nth(1).getAttribute('data-test')
  const card = `[data-test="${first}"] [data-test="board-card-${order.id}"]`
  await expect(page.locator(card)).toBeVisible(slow)

  // The manager watches the same board in a browser of his own.
  const other = await browser.newContext({ baseURL: server.url })
  const watcher = await other.newPage()
  await signIn(watcher, 'manager@demo.kelvane.test', { password: server.password, waitForCompany: true })
  await watcher.goto('/production/board')
  await expect(watcher.locator(card)).toBeVisible(slow)
  await expect(watcher.getByTestId('live-on')).toBeVisible(slow)
  let reloads = 0
  watcher.on('framenavigated', () => reloads++)

  await drag(page, card, `[data-test="${second}"] .pb-column-body`)
  await expect(page.locator(`[data-test="${second}"] [data-test="board-card-${order.id}"]`)).toBeVisible(slow)
  await expect(watcher.locator(`[data-test="${second}"] [data-test="board-card-${order.id}"]`)).toBeVisible(slow)
  await expect(watcher.locator(card)).toHaveCount(0)
  expect(reloads).toBe(0)
  await other.close()
})

test('starting and finishing a stage shows the tracking figures', async ({ page, signedIn }) => {
  await signedIn('owner', { waitForCompany: true })
  const order = await createOrder(page, 'Parapety granitowe do biura')
  await page.goto('/production/board')
  await page.getByTestId(`board-card-${order.id}`).click(slow)
  const dialog = page.getByTestId('order-card-modal')
  await expect(dialog.getByTestId('stage-status')).toHaveAttribute('data-status', 'pending')
  await expect(dialog.getByTestId('stages-done')).toHaveText(/^0\/\d+$/)

  await dialog.getByTestId('track-start').click()
  await expect(dialog.getByTestId('stage-status')).toHaveAttribute('data-status', 'in_progress')
  await dialog.getByTestId('track-pause').click()
  await expect(dialog.getByTestId('stage-status')).toHaveAttribute('data-status', 'paused')
  await dialog.getByTestId('track-resume').click()
  await expect(dialog.getByTestId('stage-status')).toHaveAttribute('data-status', 'in_progress')
  await expect(dialog.getByTestId('current-stage').locator('tbody tr')).toHaveCount(2)
  await dialog.getByTestId('track-finish').click()

  // Finishing moves the order on: one stage done, the next one waiting, time on the log.
  await expect(dialog.getByTestId('stages-done')).toHaveText(/^1\/\d+$/)
  await expect(dialog.getByTestId('stage-status')).toHaveAttribute('data-status', 'pending')
  await expect(dialog.getByTestId('total-worked')).toHaveText(/\d+ min/)
  await expect(dialog.getByTestId('tracking-figures')).toContainText('Olga Owner')
  await dialog.locator('.btn-close').click()
  const columns = page.locator('[data-test^="board-column-"]')
  const second = await columns.nth(1).getAttribute('data-test')
  await expect(page.locator(`[data-test="${second}"] [data-test="board-card-${order.id}"]`)).toBeVisible()
})

test('a stage group is made through its dialog, with the error at its field', async ({ page, signedIn }) => {
  await signedIn('owner', { waitForCompany: true })
  await page.goto('/orders/stage-presets')
  await page.getByTestId('new-preset').click(slow)
  const dialog = page.getByTestId('stage-preset-modal')
  await dialog.locator('button[type="submit"]').click()
  await expect(dialog.getByTestId('error-p-name')).toBeVisible()
  await dialog.locator('#p-name').fill('Kamień — ekspres')
  await dialog.locator('button[type="submit"]').click()
  await expect(dialog).toHaveCount(0, slow)
  await expect(page.getByTestId('preset-card').filter({ hasText: 'Kamień — ekspres' })).toBeVisible(slow)
})

test("the order page's Production tab reports an issue, shows it live and resolves it", async ({ page, signedIn }) => {
  await signedIn('owner', { waitForCompany: true })
  const order = await createOrder(page, 'Parapet z granitu')
  await page.goto(`/orders/${order.id}?tab=production`)
  const tab = page.getByTestId('production-tab')
  await expect(tab.getByTestId('stage-list')).toBeVisible(slow)
  await expect(tab.getByTestId('stage-card').first()).toBeVisible()
  await expect(tab.getByTestId('live-on')).toBeVisible(slow)

  // A blank title is refused in the dialog; nothing is sent.
  await tab.getByTestId('report-issue').click()
  const dialog = page.getByTestId('issue-modal')
  await dialog.locator('button[form="issue-form"]').click()
  await expect(dialog.locator('#issue-title')).toHaveClass(/is-invalid/)
  await dialog.locator('#issue-title').fill('  Brak płyty granitowej  ')
  await dialog.locator('#issue-type').selectOption('material_shortage')
  await dialog.locator('button[form="issue-form"]').click()
  await expect(dialog).toBeHidden(slow)

  const issues = tab.getByTestId('active-issues')
  await expect(issues.getByText('Brak płyty granitowej')).toBeVisible(slow)
  await expect(issues.locator('.bi-boxes').first()).toBeVisible() // the material shortage icon
  await issues.getByTestId('resolve-issue').click()
  await expect(issues).toBeHidden(slow)

  // The tab is part of the address, so the Overview tab is one click back.
  await page.getByTestId('order-tab-overview').click()
  await expect(page).toHaveURL(/tab=overview/)
  await expect(page.getByTestId('items-card')).toBeVisible()
})
