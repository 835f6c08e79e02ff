import { describe, expect, it } from 'vitest'
import {
  DEFAULT_MOBILE_NAV,
  MAX_MOBILE_NAV_SLOTS,
  type MobileNavPreferences,
  activeMobileSlot,
  buildMobileNav,
  readMobileNavPreferences,
  shouldShowMobileNav,
} from './mobile-nav'

const rights =
  (map: Record<string, string[]>, owner = false) =>
  (m: string, a: string) =>
    owner || (map[m] ?? []).includes(a)
const ctx = (map: Record<string, string[]>, owner = false, companySelected = true) => ({
  hasPermission: rights(map, owner),
  companySelected,
})
const keys = (prefs: MobileNavPreferences, c: ReturnType<typeof ctx>) => {
  const nav = buildMobileNav(prefs, c)
  return { slots: nav.slots.map((s) => s.key), center: nav.center?.key ?? null }
}

describe('mobile navigation slots', () => {
  it.each([
    [
      'owner sees the defaults',
      ctx({}, true),
      { slots: ['dashboard', 'orders', 'warehouse', 'my_tasks'], center: 'scan' },
    ],
    [
      'a worker without labels loses the centre',
      ctx({ orders: ['view'], inventory: ['view'] }),
      { slots: ['orders', 'warehouse', 'my_tasks'], center: null },
    ],
    ['no company: nothing company-bound', ctx({}, true, false), { slots: [], center: null }],
  ])('%s', (_name, c, expected) => {
    expect(keys(DEFAULT_MOBILE_NAV, c)).toEqual(expected)
  })

  it('a group keeps only permitted pages, and one left becomes a plain link', () => {
    const prefs = { slots: ['warehouse', 'sales'], center: null, show_in_browser: false }
    const nav = buildMobileNav(prefs, ctx({ inventory: ['view'], quotes: ['view'], customers: ['view'] }))
    const [warehouse, sales] = nav.slots
    expect(warehouse.pages).toBeUndefined()
    expect(warehouse.route).toBe('/inventory/items')
    expect(sales.pages?.map((p) => p.route)).toEqual(['/quotes', '/customers'])
    expect(buildMobileNav(prefs, ctx({})).slots).toEqual([])
  })

  it('the centre is never repeated as a slot and is never a group', () => {
    const owner = ctx({}, true)
    expect(keys({ slots: ['scan', 'orders'], center: 'scan', show_in_browser: false }, owner)).toEqual({
      slots: ['orders'],
      center: 'scan',
    })
    expect(keys({ slots: ['orders'], center: 'warehouse', show_in_browser: false }, owner).center).toBeNull()
  })
})

describe('stored preferences', () => {
  it.each([
    ['nothing stored', null, DEFAULT_MOBILE_NAV],
    ['not JSON', '{oops', DEFAULT_MOBILE_NAV],
    ['a list', '[]', DEFAULT_MOBILE_NAV],
    [
      'unknown and repeated keys dropped, centre cleared on purpose',
      JSON.stringify({ slots: ['orders', 'nope', 'orders', 7, 'boards'], center: null, show_in_browser: true }),
      { slots: ['orders', 'boards'], center: null, show_in_browser: true },
    ],
    [
      'too many slots cut, unknown centre back to the default',
      JSON.stringify({
        slots: ['dashboard', 'orders', 'boards', 'sales', 'warehouse'],
        center: 'rocket',
        show_in_browser: 'yes',
      }),
      { slots: ['dashboard', 'orders', 'boards', 'sales'], center: 'scan', show_in_browser: false },
    ],
  ])('%s', (_name, raw, expected) => {
    const prefs = readMobileNavPreferences(raw)
    expect(prefs).toEqual(expected)
    expect(prefs.slots.length).toBeLessThanOrEqual(MAX_MOBILE_NAV_SLOTS)
  })
})

describe('active slot', () => {
  const nav = buildMobileNav(
    { slots: ['orders', 'boards', 'sales'], center: 'scan', show_in_browser: false },
    ctx({}, true),
  )
  it.each([
    ['/orders/12', 'orders'],
    ['/orders/', 'orders'],
    ['/ticket/ABC-1', 'boards'],
    ['/quote/5', 'sales'],
    ['/labels/scan/LBL-1', 'scan'],
    ['/ordersx', null],
    ['/settings', null],
  ])('%s → %s', (path, expected) => {
    expect(activeMobileSlot(nav, path)).toBe(expected)
  })
})

describe('when the bar shows', () => {
  const nav = buildMobileNav(DEFAULT_MOBILE_NAV, ctx({}, true))
  const empty = { slots: [], center: null }
  const env = { narrow: true, mobileShell: false, standalone: false, showInBrowser: false }
  it.each([
    ['plain browser, not asked for', nav, env, false],
    ['browser, asked for', nav, { ...env, showInBrowser: true }, true],
    ['installed web app', nav, { ...env, standalone: true }, true],
    ['mobile shell', nav, { ...env, mobileShell: true }, true],
    ['wide screen in the shell', nav, { ...env, mobileShell: true, narrow: false }, false],
    ['nothing to show', empty, { ...env, mobileShell: true }, false],
  ])('%s', (_name, n, e, expected) => {
    expect(shouldShowMobileNav(n, e)).toBe(expected)
  })
})
