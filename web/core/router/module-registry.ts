// Collects every module's description: core's own, each shipped
// `web/modules/<area>/<area>.module.ts`, and the planned areas not built yet.
import type { RouteRecordRaw } from 'vue-router'
import type { AppModule, ModuleMobileNavEntry, ModuleRoute, PageLayout } from './module.types'
import coreModule from './core.module'
import { PLANNED_AREAS } from './planned-areas'

const shippedFiles = import.meta.glob<AppModule>('../../modules/*/*.module.ts', { eager: true, import: 'default' })

const mobileKey = (e: ModuleMobileNavEntry) => (e.key !== undefined ? `slot:${e.key}` : `${e.group}:${e.route}`)

/**
 * The modules in force: the shipped ones as they are, then each planned area
 * without what a shipped module declares itself (a route of the same name or
 * path, a sidebar leaf of the same route, a bottom-bar slot or a shortcut of the
 * same key). Planned areas left with nothing are dropped.
 */
export function mergeModules(shipped: AppModule[], planned: AppModule[]): AppModule[] {
  const names = new Set<string>()
  const paths = new Set<string>()
  const menuRoutes = new Set<string>()
  const mobileKeys = new Set<string>()
  const shortcutKeys = new Set<string>()
  for (const m of shipped) {
    for (const r of m.routes ?? []) {
      if (r.name) names.add(r.name)
      paths.add(r.path)
    }
    for (const e of m.menu ?? []) if (e.route) menuRoutes.add(e.route)
    for (const e of m.mobileNav ?? []) mobileKeys.add(mobileKey(e))
    for (const key of Object.keys(m.shortcuts ?? {})) shortcutKeys.add(key)
  }
  const remaining = planned.map((m): AppModule => ({
    area: m.area,
    routes: (m.routes ?? []).filter((r) => !paths.has(r.path) && !(r.name && names.has(r.name))),
    menu: (m.menu ?? []).filter((e) => !e.route || !menuRoutes.has(e.route)),
    mobileNav: (m.mobileNav ?? []).filter((e) => !mobileKeys.has(mobileKey(e))),
    shortcuts: Object.fromEntries(Object.entries(m.shortcuts ?? {}).filter(([key]) => !shortcutKeys.has(key))),
  }))
  const empty = (m: AppModule) =>
    !m.routes?.length && !m.menu?.length && !m.mobileNav?.length && Object.keys(m.shortcuts ?? {}).length === 0
  return [...shipped, ...remaining.filter((m) => !empty(m))]
}

/** Route names declared more than once (a mistake vue-router would hide by keeping the last). */
export function duplicateRouteNames(modules: AppModule[]): string[] {
  const seen = new Set<string>()
  const twice = new Set<string>()
  for (const r of modules.flatMap((m) => m.routes ?? [])) {
    if (!r.name) continue
    if (seen.has(r.name)) twice.add(r.name)
    seen.add(r.name)
  }
  return [...twice]
}

function toRecord(r: ModuleRoute): RouteRecordRaw {
  const record: Record<string, unknown> = { path: r.path }
  if (r.name) record.name = r.name
  if (r.page) record.component = r.page
  if (r.redirect) record.redirect = r.redirect
  if (r.meta) record.meta = r.meta
  return record as unknown as RouteRecordRaw
}

/** The routes of one layout, as vue-router records (paths stay absolute). */
export function routesOf(modules: AppModule[], layout: PageLayout): RouteRecordRaw[] {
  return modules.flatMap((m) => (m.routes ?? []).filter((r) => (r.layout ?? 'default') === layout).map(toRecord))
}

export const shippedModules: AppModule[] = [coreModule, ...Object.values(shippedFiles)]

/** Every module in force, shipped first. */
export const appModules: AppModule[] = mergeModules(shippedModules, PLANNED_AREAS)

/** Whether an area's module is part of this client (e.g. to show a tab that lists its records). */
export function isModuleShipped(area: string): boolean {
  return shippedModules.some((m) => m.area === area)
}

/** Whether a shipped module declares this route: for cards that need one screen set of an area that ships in parts. */
export function isRouteShipped(name: string): boolean {
  return shippedModules.some((m) => (m.routes ?? []).some((r) => r.name === name))
}
