import { describe, expect, it } from 'vitest'
import type { AppModule } from '@/core/router/module.types'
import { buildMenuTree } from './menu-tree'
import { buildMobileNavCatalogue } from './mobile-nav'

const modules: AppModule[] = [
  {
    area: 'b',
    menu: [
      { group: 'sales.config', order: 10, heading: 'calc', route: '/calc' },
      { group: 'sales', order: 20, heading: 'second', route: '/second' },
      { group: null, order: 80, heading: 'market', route: '/marketplace', marketplaceOnly: true },
    ],
    mobileNav: [
      { group: 'sales', order: 20, label: 'b', icon: 'i', route: '/b' },
      { key: 'late', order: 90, label: 'late', icon: 'i', route: '/late' },
    ],
  },
  {
    area: 'a',
    menu: [
      { group: 'sales', order: 10, heading: 'first', route: '/first' },
      { group: null, order: 10, heading: 'top', route: '/top' },
    ],
    mobileNav: [{ group: 'sales', order: 10, label: 'a', icon: 'i', route: '/a' }],
  },
]

describe('menu built from the modules', () => {
  it('orders leaves by position whatever module declares them, the configuration sub-group last', () => {
    const tree = buildMenuTree(true, modules)
    expect(tree.map((i) => i.key ?? i.route)).toEqual(['/top', 'sales', '/marketplace'])
    expect(tree[1].pages?.map((i) => i.key ?? i.route)).toEqual(['/first', '/second', 'sales.config'])
    expect(tree[1].pages?.[2].pages?.map((i) => i.route)).toEqual(['/calc'])
    expect(tree[1].pages?.[0]).toEqual({ heading: 'first', route: '/first' })
  })

  it('leaves out marketplace entries without the marketplace and groups nobody fills', () => {
    const tree = buildMenuTree(false, modules)
    expect(tree.map((i) => i.key ?? i.route)).toEqual(['/top', 'sales'])
  })

  it('fills the bottom bar group slots from the modules in order', () => {
    const catalogue = buildMobileNavCatalogue(modules)
    expect(catalogue.map((s) => s.key)).toEqual(['sales', 'late'])
    expect(catalogue[0].pages?.map((p) => p.route)).toEqual(['/a', '/b'])
  })
})
