// The sidebar: core owns the groups and their order; the leaves come from the
// modules (each module's `menu` entries name their group and position).
import { appModules } from '@/core/router/module-registry'
import type { AppModule, MenuGroupKey, ModuleMenuEntry } from '@/core/router/module.types'
import type { MenuItem } from './menu.types'

interface MenuGroup {
  key: MenuGroupKey
  heading: string
  icon: string
  /** Top-level position; a `.config` sub-group always closes its parent group. */
  order: number
  onlyInCompanyMode?: boolean
}

const configGroup = (key: MenuGroupKey, onlyInCompanyMode = false): MenuGroup => ({
  key,
  heading: 'common.menu.group.configuration',
  icon: 'bi bi-gear',
  order: Number.MAX_SAFE_INTEGER,
  ...(onlyInCompanyMode ? { onlyInCompanyMode } : {}),
})

/** Top-level groups; top-level leaves (assistant 10, marketplace 80) sit between them by order. */
export const MENU_GROUPS: MenuGroup[] = [
  {
    key: 'sales',
    heading: 'common.menu.group.sales',
    icon: 'bi bi-graph-up-arrow',
    order: 20,
    onlyInCompanyMode: true,
  },
  {
    key: 'production',
    heading: 'common.menu.group.production',
    icon: 'bi bi-gear-wide-connected',
    order: 30,
    onlyInCompanyMode: true,
  },
  {
    key: 'warehouse',
    heading: 'common.menu.group.warehouse',
    icon: 'bi bi-box-seam',
    order: 40,
    onlyInCompanyMode: true,
  },
  { key: 'suppliers', heading: 'common.menu.group.suppliers', icon: 'bi bi-truck', order: 50, onlyInCompanyMode: true },
  { key: 'rental', heading: 'common.menu.group.rental', icon: 'bi bi-key', order: 60, onlyInCompanyMode: true },
  { key: 'tools', heading: 'common.menu.group.tools', icon: 'bi bi-wrench', order: 70, onlyInCompanyMode: true },
  { key: 'company', heading: 'common.menu.group.company', icon: 'bi bi-building-gear', order: 90 },
]

const CONFIG_GROUPS: Partial<Record<MenuGroupKey, MenuGroup>> = {
  sales: configGroup('sales.config'),
  production: configGroup('production.config'),
  warehouse: configGroup('warehouse.config'),
  company: configGroup('company.config', true),
}

type Placed = { order: number; item: MenuItem }

function leaf(entry: ModuleMenuEntry): MenuItem {
  const { group: _group, order: _order, marketplaceOnly: _marketplace, ...item } = entry
  return item
}

function sorted(list: Placed[]): MenuItem[] {
  return [...list].sort((a, b) => a.order - b.order).map((p) => p.item)
}

function groupItem(group: MenuGroup, pages: MenuItem[]): MenuItem {
  return {
    heading: group.heading,
    icon: group.icon,
    key: group.key,
    pages,
    ...(group.onlyInCompanyMode ? { onlyInCompanyMode: true } : {}),
  }
}

/** The sidebar tree, in order; `marketplace` says whether this build has the marketplace. */
export function buildMenuTree(marketplace: boolean, modules: AppModule[] = appModules): MenuItem[] {
  const entries = modules.flatMap((m) => m.menu ?? []).filter((e) => marketplace || !e.marketplaceOnly)
  const inGroup = (key: MenuGroupKey | null): Placed[] =>
    entries.filter((e) => e.group === key).map((e) => ({ order: e.order, item: leaf(e) }))

  const top: Placed[] = inGroup(null)
  for (const group of MENU_GROUPS) {
    const pages = inGroup(group.key)
    const config = CONFIG_GROUPS[group.key]
    const configPages = config ? sorted(inGroup(config.key)) : []
    if (config && configPages.length > 0) pages.push({ order: config.order, item: groupItem(config, configPages) })
    if (pages.length > 0) top.push({ order: group.order, item: groupItem(group, sorted(pages)) })
  }
  return sorted(top)
}
