import { test, expect } from './support/test'

// The server publishes test events only with its test hooks on.
process.env.KELVANE_TEST_HOOKS = '1'

test('a live event published by the server reaches a subscribed page', async ({ page, signedIn }) => {
  await signedIn('owner', { waitForCompany: true })

  await page.evaluate(() => {
    const w = window as unknown as {
      __kelvaneLive: { listenToChannel: (...a: unknown[]) => void }
      __events: unknown[]
      __status: boolean | null
    }
    w.__events = []
    w.__status = null
    const id = localStorage.getItem('selectedCompanyId')
    w.__kelvaneLive.listenToChannel(
      'private',
      `company.${id}.production`,
      '.production.updated',
      (payload: unknown) => w.__events.push(payload),
      (status: boolean) => (w.__status = status),
    )
  })
  await expect.poll(() => page.evaluate(() => (window as unknown as { __status: boolean | null }).__status)).toBe(true)

  const published = await page.evaluate(async () => {
    const res = await fetch('/api/test-hooks/live/publish', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${localStorage.getItem('id_token')}`,
        'X-Company-Id': localStorage.getItem('selectedCompanyId') ?? '',
      },
      body: JSON.stringify({ action: 'order.moved', data: { order_id: 7 } }),
    })
    return res.status
  })
  expect(published).toBe(202)
  await expect
    .poll(() =>
      page.evaluate(() => (window as unknown as { __events: { action?: string }[] }).__events.map((e) => e.action)),
    )
    .toContain('order.moved')
})

test('a refused channel reports itself as not live', async ({ page, signedIn }) => {
  await signedIn('worker')
  await page.evaluate(() => {
    const w = window as unknown as {
      __kelvaneLive: { listenToChannel: (...a: unknown[]) => void }
      __status: boolean | null
    }
    w.__status = null
    w.__kelvaneLive.listenToChannel(
      'private',
      'company.999999.production',
      '.production.updated',
      () => {},
      (s: boolean) => (w.__status = s),
    )
  })
  await expect.poll(() => page.evaluate(() => (window as unknown as { __status: boolean | null }).__status)).toBe(false)
})
