import type { MenuContext, MenuItem } from './menu.types'

export function filterMenu(items: MenuItem[], ctx: MenuContext): MenuItem[] {
  const out: MenuItem[] = []
  for (const item of items) {
    if (item.onlyInCompanyMode && !ctx.companySelected) continue
    if (item.permissionAny && !item.permissionAny.some((p) => ctx.hasPermission(p.module, p.action))) continue
    if (item.permission && !ctx.hasPermission(item.permission.module, item.permission.action)) continue
    if (item.pages) {
      const pages = filterMenu(item.pages, ctx)
      if (pages.length === 0) continue
      out.push({ ...item, pages })
    } else {
      out.push(item)
    }
  }
  return out
}

export function flattenLeaves(items: MenuItem[]): MenuItem[] {
  const out: MenuItem[] = []
  for (const item of items) {
    if (item.pages) out.push(...flattenLeaves(item.pages))
    else out.push(item)
  }
  return out
}

export function normalizePath(path: string): string {
  const clean = path.split(/[?#]/)[0]
  return clean.length > 1 ? clean.replace(/\/+$/, '') || '/' : clean
}

/** The leaf whose route (or extra prefix) is the longest match of the path. */
export function findActiveLeaf(items: MenuItem[], path: string): MenuItem | null {
  const current = normalizePath(path)
  let best: MenuItem | null = null
  let bestLength = -1
  for (const leaf of flattenLeaves(items)) {
    if (!leaf.route) continue
    for (const prefix of [leaf.route, ...(leaf.activePaths ?? [])]) {
      const matches = current === prefix || current.startsWith(prefix === '/' ? '/' : `${prefix}/`)
      if (matches && prefix.length > bestLength) {
        best = leaf
        bestLength = prefix.length
      }
    }
  }
  return best
}

/** Keys of the groups on the way to the given leaf. */
export function groupChain(items: MenuItem[], target: MenuItem | null): string[] {
  if (!target) return []
  for (const item of items) {
    if (item === target) return []
    if (item.pages) {
      const inner = groupChain(item.pages, target)
      if (inner.length > 0 || item.pages.includes(target)) return [item.key ?? '', ...inner].filter(Boolean)
    }
  }
  return []
}

export function collectGroupKeys(items: MenuItem[]): string[] {
  const out: string[] = []
  for (const item of items) {
    if (item.pages) {
      if (item.key) out.push(item.key)
      out.push(...collectGroupKeys(item.pages))
    }
  }
  return out
}

/**
 * The first menu route the user holds a right for. Leaves open to everyone
 * (settings, companies) do not count: a user whose role covers no module at
 * all gets the access-denied page instead.
 */
export function firstPermittedRoute(filtered: MenuItem[]): string | null {
  const leaf = flattenLeaves(filtered).find((l) => l.route && (l.permission || l.permissionAny))
  return leaf?.route ?? null
}

// ---- open groups -------------------------------------------------------

export interface OpenGroupsState {
  pinned: string[]
  collapsed: string[]
}

export const OPEN_GROUPS_KEY = 'app-sidebar-menu-open-groups'

export function readOpenGroups(raw: string | null, known: string[]): OpenGroupsState {
  const empty = { pinned: [], collapsed: [] }
  if (!raw) return empty
  try {
    const parsed = JSON.parse(raw) as unknown
    if (!parsed || typeof parsed !== 'object') return empty
    const pick = (value: unknown): string[] | null =>
      Array.isArray(value) && value.every((v) => typeof v === 'string') ? value.filter((v) => known.includes(v)) : null
    const pinned = pick((parsed as Record<string, unknown>).pinned)
    const collapsed = pick((parsed as Record<string, unknown>).collapsed)
    if (!pinned || !collapsed) return empty
    return { pinned, collapsed }
  } catch {
    return empty
  }
}

export function isGroupOpen(state: OpenGroupsState, auto: string[], key: string): boolean {
  return state.pinned.includes(key) || (auto.includes(key) && !state.collapsed.includes(key))
}

export function toggleGroup(state: OpenGroupsState, auto: string[], key: string): OpenGroupsState {
  const pinned = state.pinned.filter((k) => k !== key)
  let collapsed = state.collapsed.filter((k) => k !== key)
  if (isGroupOpen(state, auto, key)) {
    if (auto.includes(key)) collapsed = [...collapsed, key]
    return { pinned, collapsed }
  }
  return { pinned: [...pinned, key], collapsed }
}

/** Collapsed entries only matter while the group would open by itself. */
export function pruneCollapsed(state: OpenGroupsState, auto: string[]): OpenGroupsState {
  return { pinned: state.pinned, collapsed: state.collapsed.filter((k) => auto.includes(k)) }
}

// ---- menu search -------------------------------------------------------

export function normalizeSearchText(text: string): string {
  return text
    .toLowerCase()
    .replace(/ł/g, 'l')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
}

export interface MenuSearchHit {
  item: MenuItem
  label: string
  groupPath: string
}

export function searchMenu(items: MenuItem[], query: string, translate: (key: string) => string): MenuSearchHit[] {
  const needle = normalizeSearchText(query.trim())
  if (!needle) return []
  const entries: MenuSearchHit[] = []
  const walk = (list: MenuItem[], path: string[]) => {
    for (const item of list) {
      if (item.pages) walk(item.pages, [...path, translate(item.heading)])
      else if (item.route || item.link)
        entries.push({ item, label: translate(item.heading), groupPath: path.join(' › ') })
    }
  }
  walk(items, [])
  const byLabel = entries.filter((e) => normalizeSearchText(e.label).includes(needle))
  const byGroup = entries.filter((e) => !byLabel.includes(e) && normalizeSearchText(e.groupPath).includes(needle))
  return [...byLabel, ...byGroup]
}
