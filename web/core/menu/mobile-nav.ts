// The bottom navigation of narrow screens: a few slots (a page, or a group of
// pages opened as a small sheet) and an optional centre button, chosen from a
// fixed catalogue and filtered like the sidebar.
import type { PermissionRef } from '@/core/stores/permissions.store'
import { normalizePath } from './menu-logic'
import type { MenuContext } from './menu.types'
import { appModules } from '@/core/router/module-registry'
import type { AppModule } from '@/core/router/module.types'

export const MOBILE_NAV_KEY = 'app-mobile-nav'
export const MAX_MOBILE_NAV_SLOTS = 4

export interface MobileNavLink {
  label: string // message key
  route: string
  icon: string
  permission?: PermissionRef
  onlyInCompanyMode?: boolean
  activePaths?: string[]
}

export interface MobileNavSlot extends Partial<MobileNavLink> {
  key: string
  label: string
  icon: string
  /** A group slot: its pages open in a sheet above the bar. */
  pages?: MobileNavLink[]
}

export interface MobileNavPreferences {
  slots: string[] // catalogue keys, in bar order
  center: string | null
  show_in_browser: boolean
}

/** Core's group slots; their pages come from the modules (`mobileNav` entries with a `group`). */
const GROUP_SLOTS: (MobileNavSlot & { order: number; key: 'sales' | 'warehouse' })[] = [
  {
    key: 'sales',
    order: 50,
    label: 'menu.mobile-nav.slot.sales',
    icon: 'bi bi-graph-up-arrow',
    onlyInCompanyMode: true,
  },
  {
    key: 'warehouse',
    order: 60,
    label: 'menu.mobile-nav.slot.warehouse',
    icon: 'bi bi-box-seam',
    onlyInCompanyMode: true,
  },
]

/** The slots a user may put on the bar, in catalogue order, gathered from the modules. */
export function buildMobileNavCatalogue(modules: AppModule[] = appModules): MobileNavSlot[] {
  const entries = modules.flatMap((m) => m.mobileNav ?? [])
  const placed: { order: number; slot: MobileNavSlot }[] = []
  for (const e of entries) {
    if (e.key === undefined) continue
    const { order, key, group: _group, ...link } = e
    placed.push({ order, slot: { key, ...link } })
  }
  for (const { order, ...slot } of GROUP_SLOTS) {
    const pages = entries
      .filter((e) => e.group === slot.key)
      .sort((a, b) => a.order - b.order)
      .map(({ order: _order, group: _group, key: _key, ...link }): MobileNavLink => link)
    if (pages.length > 0) placed.push({ order, slot: { ...slot, pages } })
  }
  return placed.sort((a, b) => a.order - b.order).map((p) => p.slot)
}

export const MOBILE_NAV_CATALOGUE: MobileNavSlot[] = buildMobileNavCatalogue()

export const DEFAULT_MOBILE_NAV: MobileNavPreferences = {
  slots: ['dashboard', 'orders', 'warehouse', 'my_tasks'],
  center: 'scan',
  show_in_browser: false,
}

const CATALOGUE_KEYS = new Set(MOBILE_NAV_CATALOGUE.map((s) => s.key))

/** Stored preferences, or the defaults for anything unreadable; unknown keys are dropped. */
export function readMobileNavPreferences(raw: string | null): MobileNavPreferences {
  let value: unknown = null
  try {
    value = raw ? JSON.parse(raw) : null
  } catch {
    value = null
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return { ...DEFAULT_MOBILE_NAV }
  const v = value as Record<string, unknown>
  const slots = Array.isArray(v.slots)
    ? [...new Set(v.slots.filter((k): k is string => typeof k === 'string' && CATALOGUE_KEYS.has(k)))].slice(
        0,
        MAX_MOBILE_NAV_SLOTS,
      )
    : DEFAULT_MOBILE_NAV.slots
  const center =
    v.center === null
      ? null
      : typeof v.center === 'string' && CATALOGUE_KEYS.has(v.center)
        ? v.center
        : DEFAULT_MOBILE_NAV.center
  return { slots, center, show_in_browser: v.show_in_browser === true }
}

function allowed(item: Pick<MobileNavLink, 'permission' | 'onlyInCompanyMode'>, ctx: MenuContext): boolean {
  if (item.onlyInCompanyMode && !ctx.companySelected) return false
  return !item.permission || ctx.hasPermission(item.permission.module, item.permission.action)
}

export interface MobileNav {
  slots: MobileNavSlot[]
  center: MobileNavSlot | null
}

/**
 * The bar for this user and company: slots they may not open are left out, a
 * group keeps only its permitted pages (one left becomes a plain link), and the
 * centre button is not repeated among the slots.
 */
export function buildMobileNav(prefs: MobileNavPreferences, ctx: MenuContext): MobileNav {
  const resolve = (key: string): MobileNavSlot | null => {
    const slot = MOBILE_NAV_CATALOGUE.find((s) => s.key === key)
    if (!slot || !allowed(slot, ctx)) return null
    if (!slot.pages) return slot.route ? slot : null
    const pages = slot.pages.filter((page) => allowed(page, ctx))
    if (pages.length === 0) return null
    if (pages.length === 1) return { key: slot.key, ...pages[0] }
    return { ...slot, pages }
  }
  // The centre is one round button: a page, never a group.
  const resolvedCenter = prefs.center ? resolve(prefs.center) : null
  const center = resolvedCenter && !resolvedCenter.pages ? resolvedCenter : null
  const slots = prefs.slots
    .filter((key) => key !== center?.key)
    .map(resolve)
    .filter((s): s is MobileNavSlot => s !== null)
    .slice(0, MAX_MOBILE_NAV_SLOTS)
  return { slots, center }
}

function matchLength(path: string, link: Pick<MobileNavLink, 'route' | 'activePaths'>): number {
  let best = -1
  for (const prefix of [link.route, ...(link.activePaths ?? [])]) {
    if (!prefix) continue
    if ((path === prefix || path.startsWith(`${prefix}/`)) && prefix.length > best) best = prefix.length
  }
  return best
}

/** Key of the slot holding the page of `path` (longest match wins; a group counts by its pages). */
export function activeMobileSlot(nav: MobileNav, path: string): string | null {
  const current = normalizePath(path)
  let key: string | null = null
  let best = -1
  for (const slot of [...nav.slots, ...(nav.center ? [nav.center] : [])]) {
    const links = slot.pages ?? [slot as MobileNavLink]
    for (const link of links) {
      const length = matchLength(current, link)
      if (length > best) {
        best = length
        key = slot.key
      }
    }
  }
  return key
}

export interface MobileNavEnvironment {
  narrow: boolean
  mobileShell: boolean
  standalone: boolean
  showInBrowser: boolean
}

/** Narrow screens only, with something to show, in the shell, as an installed app, or when asked for. */
export function shouldShowMobileNav(nav: MobileNav, env: MobileNavEnvironment): boolean {
  if (!env.narrow || (nav.slots.length === 0 && !nav.center)) return false
  return env.mobileShell || env.standalone || env.showInBrowser
}
