import { describe, expect, it } from 'vitest'
import { buildMenuTree } from './menu-tree'
import {
  filterMenu,
  findActiveLeaf,
  firstPermittedRoute,
  flattenLeaves,
  readOpenGroups,
  searchMenu,
  toggleGroup,
  isGroupOpen,
  pruneCollapsed,
} from './menu-logic'

const rights =
  (map: Record<string, string[]>, owner = false) =>
  (m: string, a: string) =>
    owner || (map[m] ?? []).includes(a)
const tree = buildMenuTree(true)
const routes = (items: ReturnType<typeof filterMenu>) => flattenLeaves(items).map((l) => l.route)

describe('sidebar filtering', () => {
  it('shows only the Sales leaves a quotes viewer may open', () => {
    const items = filterMenu(tree, { hasPermission: rights({ quotes: ['view'] }), companySelected: true })
    const sales = items.find((i) => i.key === 'sales')
    expect(flattenLeaves(sales?.pages ?? []).map((l) => l.route)).toEqual(['/quotes', '/quotes-table'])
  })

  it('without a company keeps Settings and Companies only', () => {
    const items = filterMenu(tree, { hasPermission: rights({}, true), companySelected: false })
    expect(routes(items)).toEqual(['/settings', '/companies'])
  })

  it('hides the marketplace entry in production and without either right', () => {
    expect(
      routes(filterMenu(buildMenuTree(false), { hasPermission: rights({}, true), companySelected: true })),
    ).not.toContain('/marketplace')
    expect(routes(filterMenu(tree, { hasPermission: rights({}), companySelected: true }))).not.toContain('/marketplace')
    expect(
      routes(filterMenu(tree, { hasPermission: rights({ marketplace_seller: ['view'] }), companySelected: true })),
    ).toContain('/marketplace')
  })
})

describe('active entry', () => {
  it.each([
    ['/quotes/create', '/quotes/create'],
    ['/quotes', '/quotes'],
    ['/quote/9', '/quotes'],
    ['/ticket/AB-1', '/boards'],
    ['/orders/statistics/', '/orders/statistics'],
    ['/orders/12', '/orders'],
    ['/unknown', undefined],
  ])('%s → %s', (path, route) => {
    const items = filterMenu(tree, { hasPermission: rights({}, true), companySelected: true })
    expect(findActiveLeaf(items, path)?.route).toBe(route)
  })
})

describe('fallback route', () => {
  it('answers the first leaf with a right, and none for a role without modules', () => {
    const ctx = (map: Record<string, string[]>) =>
      filterMenu(tree, { hasPermission: rights(map), companySelected: true })
    expect(firstPermittedRoute(ctx({ inventory: ['view'] }))).toBe('/inventory/items')
    expect(firstPermittedRoute(ctx({}))).toBeNull()
  })
})

describe('open groups', () => {
  const known = ['sales', 'production']
  it.each([
    ['not json', '{', { pinned: [], collapsed: [] }],
    ['non-strings', '{"pinned":[1],"collapsed":[]}', { pinned: [], collapsed: [] }],
    [
      'unknown keys dropped',
      '{"pinned":["sales","gone"],"collapsed":["production"]}',
      { pinned: ['sales'], collapsed: ['production'] },
    ],
  ])('reads stored state: %s', (_l, raw, expected) => {
    expect(readOpenGroups(raw, known)).toEqual(expected)
  })

  it('collapses an auto-opened group and pins a closed one', () => {
    let state = { pinned: [] as string[], collapsed: [] as string[] }
    state = toggleGroup(state, ['sales'], 'sales')
    expect(isGroupOpen(state, ['sales'], 'sales')).toBe(false)
    state = toggleGroup(state, ['sales'], 'production')
    expect(isGroupOpen(state, [], 'production')).toBe(true)
    expect(pruneCollapsed(state, []).collapsed).toEqual([])
  })
})

describe('menu search', () => {
  const pl: Record<string, string> = {
    'common.menu.orders': 'Lista zleceń',
    'common.menu.group.production': 'Produkcja',
  }
  const t = (k: string) => pl[k] ?? k
  it('matches without Polish letters and lists a whole group on a group hit', () => {
    const items = filterMenu(tree, { hasPermission: rights({}, true), companySelected: true })
    expect(searchMenu(items, 'zle', t)[0].label).toBe('Lista zleceń')
    const hits = searchMenu(items, 'produkcja', t)
    expect(hits.length).toBeGreaterThan(5)
    expect(hits.every((h) => h.groupPath.startsWith('Produkcja'))).toBe(true)
  })
})
