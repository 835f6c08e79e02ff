import { test, expect, demo, signIn as signInAs } from './support/test'
import type { Browser, Page } from '@playwright/test'

test.use({ locale: 'en-US', timezoneId: 'Europe/Warsaw' })
test.setTimeout(120_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

async function signIn(page: Page, password: string) {
  await signInAs(page, demo.owner.email, { password })
  await page.evaluate(() => localStorage.setItem('app-locale', 'en-US'))
}

async function secondWindow(browser: Browser, baseURL: string, password: string): Promise<Page> {
  const context = await browser.newContext({ locale: 'en-US', timezoneId: 'Europe/Warsaw', baseURL })
  const page = await context.newPage()
  await signIn(page, password)
  return page
}

test('a team works one board live in two windows: new board, a ticket dragged across, its detail edited', async ({
  page,
  browser,
  server,
}) => {
  await signIn(page, server.password)
  await page.goto('/boards')
  await expect(tid(page, 'boards-group-all').locator('[data-test="board-tile-WAR"]')).toBeVisible()

  // A new board gets its key from the title until the user types one.
  await tid(page, 'board-add').click()
  await page.locator('#board-title').fill('Montaże łazienek')
  await expect(tid(page, 'board-slug')).toHaveValue('MON')
  await tid(page, 'board-slug').fill('ml-z1')
  await expect(tid(page, 'board-slug')).toHaveValue('MLZ')
  await page.locator('#board-title').fill('Montaże łazienek 2027')
  await expect(tid(page, 'board-slug')).toHaveValue('MLZ')
  await tid(page, 'board-save').click()
  await expect(page).toHaveURL(/\/boards\/\d+$/)
  const boardUrl = new URL(page.url()).pathname

  const columns = page.locator('[data-test^="section-"]').filter({ has: tid(page, 'section-header') })
  await expect(columns).toHaveCount(3)
  await columns.nth(0).locator('[data-test="card-add"]').click()
  await columns.nth(0).locator('[data-test="card-new-title"]').fill('Kabina prysznicowa – Nowak')
  await columns.nth(0).locator('[data-test="card-add-submit"]').click()
  const ticket = page.locator('[data-test="ticket-MLZ-1"]')
  await expect(ticket).toBeVisible()

  const other = await secondWindow(browser, server.url, server.password)
  await other.goto(boardUrl)
  const otherColumns = other.locator('[data-test^="section-"]').filter({ has: tid(other, 'section-header') })
  await expect(otherColumns.nth(0).locator('[data-test="ticket-MLZ-1"]')).toBeVisible()

  // Drag the ticket into the second section; the other window follows without a reload.
  await ticket.dragTo(columns.nth(1).locator('.board-column__cards'))
  await expect(columns.nth(1).locator('[data-test="ticket-MLZ-1"]')).toBeVisible()
  await expect(otherColumns.nth(1).locator('[data-test="ticket-MLZ-1"]')).toBeVisible()
  await expect(otherColumns.nth(0).locator('[data-test="ticket-MLZ-1"]')).toHaveCount(0)

  // The detail: the key goes into the address, a priority and a comment are saved, the history tells.
  await page.locator('[data-test="ticket-MLZ-1"]').click()
  await expect(page).toHaveURL(new RegExp(`${boardUrl}/MLZ-1$`))
  const detail = tid(page, 'card-detail')
  await expect(detail.locator('[data-test="card-position"]')).toContainText('02/03')
  await detail.locator('[data-test="card-priority"]').selectOption('urgent')
  await expect(detail.locator('.badge', { hasText: 'Urgent' })).toBeVisible()
  await detail.locator('[data-test="comment-text"]').fill('Brodzik <b>na wymiar</b>')
  await detail.locator('[data-test="comment-send"]').click()
  await expect(detail.locator('[data-test="comment"]').first()).toContainText('Brodzik <b>na wymiar</b>')
  await expect(detail.locator('[data-test="card-history"]')).toContainText('Priority: none → Urgent')
  // The other window's card shows the new priority live.
  await expect(other.locator('[data-test="ticket-MLZ-1"]')).toContainText('Urgent')

  // A copied link opens the same ticket through the key resolver.
  await other.goto('/ticket/mlz-1')
  await expect(other).toHaveURL(new RegExp(`${boardUrl}/MLZ-1$`))
  await expect(tid(other, 'card-detail')).toBeVisible()
  await other.goto(`${boardUrl}/MLZ-99`)
  await expect(other.getByText('Ticket MLZ-99 was not found on this board.')).toBeVisible()
  await expect(other).toHaveURL(new RegExp(`${boardUrl}$`))
  await other.context().close()
})
