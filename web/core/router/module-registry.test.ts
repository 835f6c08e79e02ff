import { describe, expect, it } from 'vitest'
import type { RouteRecordRaw } from 'vue-router'
import { routes } from './index'
import { appModules, duplicateRouteNames, mergeModules, shippedModules } from './module-registry'
import { can } from './define-module'
import type { AppModule } from './module.types'
import expectedTable from './route-table.expected.txt?raw'

/** "name path module:action flags…", one line per named route, with the layout's meta inherited. */
function table(records: RouteRecordRaw[], base = '', inherited: Record<string, unknown> = {}): string[] {
  const out: string[] = []
  for (const r of records) {
    const path = r.path.startsWith('/') ? r.path : `${base.replace(/\/$/, '')}/${r.path}`.replace(/\/$/, '') || '/'
    const meta: Record<string, unknown> = { ...inherited, ...(r.meta ?? {}) }
    if (r.name) {
      const p = meta.permission as { module: string; action: string } | undefined
      const flags = Object.keys(meta)
        .filter((k) => k !== 'permission' && k !== 'pageTitle')
        .sort()
        .map((k) => `${k}=${String(meta[k])}`)
      out.push(
        [String(r.name), path, p ? `${p.module}:${p.action}` : '-', r.redirect ? 'redirect' : '', ...flags].join(' '),
      )
    }
    if (r.children) out.push(...table(r.children, path, meta))
  }
  return out
}

describe('route table', () => {
  it('keeps every route name, path, permission and flag of the product', () => {
    expect(table(routes).sort()).toEqual(expectedTable.trim().split('\n'))
  })

  it('declares each route name once', () => {
    expect(duplicateRouteNames(appModules)).toEqual([])
  })

  it('gives every page of a shipped module a tab title', () => {
    const untitled = shippedModules.flatMap((m) =>
      (m.routes ?? []).filter((r) => r.page && !r.meta?.pageTitle).map((r) => String(r.name)),
    )
    expect(untitled).toEqual([])
  })

  it('gives every named route a page or a redirect', () => {
    const missing = appModules.flatMap((m) => (m.routes ?? []).filter((r) => !r.page && !r.redirect).map((r) => r.name))
    expect(missing).toEqual([])
  })
})

describe('planned areas', () => {
  const planned: AppModule[] = [
    {
      area: 'orders',
      routes: [
        { path: '/orders', name: 'orders-list-page' },
        { path: '/orders/statistics', name: 'order-statistics-page' },
      ],
      menu: [
        { group: 'production', order: 10, heading: 'common.menu.orders', route: '/orders', permission: can('orders') },
      ],
      mobileNav: [
        { key: 'orders', order: 30, label: 'x', icon: 'i', route: '/orders' },
        { group: 'sales', order: 10, label: 'x', icon: 'i', route: '/orders' },
      ],
      shortcuts: { orders: { label: 'Zlecenia', icon: 'i', route: '/orders' } },
    },
    { area: 'boards', routes: [{ path: '/boards', name: 'boards-page' }] },
  ]

  it('give way to what a shipped module declares, entry by entry', () => {
    const shipped: AppModule = {
      area: 'orders',
      routes: [{ path: '/orders', name: 'orders-list-page' }],
      mobileNav: [{ key: 'orders', order: 30, label: 'y', icon: 'i', route: '/orders' }],
    }
    const [first, rest, boards] = mergeModules([shipped], planned)
    expect(first).toBe(shipped)
    expect(rest.routes?.map((r) => r.name)).toEqual(['order-statistics-page'])
    // Not redeclared: the planned sidebar leaf, group page and shortcut stay.
    expect(rest.menu).toHaveLength(1)
    expect(rest.mobileNav).toEqual([planned[0].mobileNav?.[1]])
    expect(Object.keys(rest.shortcuts ?? {})).toEqual(['orders'])
    expect(boards.area).toBe('boards')
  })

  it('disappear once a module takes over everything they held', () => {
    const shipped: AppModule = { area: 'boards', routes: [{ path: '/boards', name: 'boards-page' }] }
    expect(mergeModules([shipped], planned).map((m) => m.area)).toEqual(['boards', 'orders'])
  })

  it('are matched by path as well, for redirects without a name', () => {
    const shipped: AppModule = { area: 'x', routes: [{ path: '/orders/statistics', name: 'renamed' }] }
    expect(mergeModules([shipped], planned)[1].routes?.map((r) => r.name)).toEqual(['orders-list-page'])
  })
})
