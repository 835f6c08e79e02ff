// What a feature module hands to core: its routes, sidebar entries, bottom-bar
// entries and shortcuts. One `<area>.module.ts` per module, data only (pages load lazily).
import type { RouteComponent, RouteRecordRaw } from 'vue-router'
import type { PermissionRef } from '@/core/stores/permissions.store'
import type { MenuItem } from '@/core/menu/menu.types'

export type MarketplaceAccessKind = 'any' | 'buyer' | 'seller'

declare module 'vue-router' {
  interface RouteMeta {
    /** Signed-in only (set by the layout entries, inherited by their pages). */
    middleware?: 'auth'
    /** The pair the guard checks before the page's code loads. */
    permission?: PermissionRef
    /** A message key; a text kept as written is marked with `literal()`. */
    pageTitle?: string
    contentNoPadding?: boolean
    contentWidthFluid?: boolean
    fullHeightContent?: boolean
    hideFooter?: boolean
    hideConnectionStatus?: boolean
    marketplaceAccess?: MarketplaceAccessKind
    platformOperator?: boolean
  }
}

/** The frame a page sits in; `full-window` pages have none but still need a session. */
export type PageLayout = 'default' | 'full-window' | 'marketplace' | 'work' | 'auth' | 'system'

type Lazy = () => Promise<RouteComponent | { default: RouteComponent }>

export interface ModuleRoute {
  /** Absolute path, also under the marketplace and work layouts. */
  path: string
  /** The route name as the product lists it (kebab-case); only a redirect may go without. */
  name?: string
  /** Lazy page, e.g. `() => import('./pages/CustomersPage.vue')`. */
  page?: Lazy
  redirect?: RouteRecordRaw['redirect']
  /** Defaults to `default` (header, sidebar, footer). */
  layout?: PageLayout
  meta?: import('vue-router').RouteMeta
}

/** Sidebar groups, in menu order; `<group>.config` is the group's "Configuration" sub-group. */
export type MenuGroupKey =
  | 'sales'
  | 'sales.config'
  | 'production'
  | 'production.config'
  | 'warehouse'
  | 'warehouse.config'
  | 'suppliers'
  | 'rental'
  | 'tools'
  | 'company'
  | 'company.config'

export interface ModuleMenuEntry extends Omit<MenuItem, 'pages' | 'key'> {
  /** The group the leaf sits in; null for a top-level leaf. */
  group: MenuGroupKey | null
  /** Position among its siblings (smaller first); leave gaps of 10. */
  order: number
  /** Shown only in builds with the marketplace. */
  marketplaceOnly?: boolean
}

export interface MobileNavLinkEntry {
  label: string // message key
  route: string
  icon: string
  permission?: PermissionRef
  onlyInCompanyMode?: boolean
  activePaths?: string[]
}

/** A slot of the bottom bar (`key`), or a page inside one of core's group slots (`group`). */
export type ModuleMobileNavEntry =
  | (MobileNavLinkEntry & { key: string; order: number; group?: undefined })
  | (MobileNavLinkEntry & { group: 'sales' | 'warehouse'; order: number; key?: undefined })

export interface ShortcutDefinition {
  label: string
  icon: string
  route: string
  permission?: PermissionRef
}

export interface AppModule {
  /** The folder name under web/modules (or `core`). */
  area: string
  routes?: ModuleRoute[]
  menu?: ModuleMenuEntry[]
  mobileNav?: ModuleMobileNavEntry[]
  /** Shortcut key (as stored by the back end) → what it opens. */
  shortcuts?: Record<string, ShortcutDefinition>
}
