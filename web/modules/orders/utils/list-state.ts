// The order list's state kept in the page's URL query: page, size, sort, filters, search.
import type { LocationQuery, LocationQueryRaw } from 'vue-router'

export const FILTER_KEYS = ['status', 'priority', 'payment_status', 'overdue'] as const
export type FilterKey = (typeof FILTER_KEYS)[number]
export const SORTABLE = ['order_number', 'deadline'] as const
export const DEFAULT_LIMIT = 10

export interface ListState {
  page: number
  limit: number
  sortBy: (typeof SORTABLE)[number] | null
  sortDir: 'asc' | 'desc'
  search: string
  filters: Record<FilterKey, string[]>
}

const first = (v: LocationQuery[string]) => (Array.isArray(v) ? (v[0] ?? '') : (v ?? '')) as string

function positive(v: string, fallback: number, max = 10_000): number {
  const n = Number(v)
  return Number.isInteger(n) && n > 0 && n <= max ? n : fallback
}

export function stateFromQuery(query: LocationQuery): ListState {
  const sort = first(query.sort_by)
  const filters = {} as Record<FilterKey, string[]>
  for (const key of FILTER_KEYS) {
    const raw = first(query[key])
    filters[key] = raw ? raw.split(',').filter(Boolean) : []
  }
  return {
    page: positive(first(query.page), 1),
    limit: positive(first(query.limit), DEFAULT_LIMIT, 100),
    sortBy: (SORTABLE as readonly string[]).includes(sort) ? (sort as ListState['sortBy']) : null,
    sortDir: first(query.sort_dir) === 'asc' ? 'asc' : 'desc',
    search: first(query.search),
    filters,
  }
}

export function queryFromState(state: ListState): LocationQueryRaw {
  const q: LocationQueryRaw = {}
  if (state.page > 1) q.page = String(state.page)
  if (state.limit !== DEFAULT_LIMIT) q.limit = String(state.limit)
  if (state.sortBy) {
    q.sort_by = state.sortBy
    q.sort_dir = state.sortDir
  }
  if (state.search.trim()) q.search = state.search.trim()
  for (const key of FILTER_KEYS) if (state.filters[key].length) q[key] = state.filters[key].join(',')
  return q
}

/** The server's list query for a state. */
export function apiQuery(state: ListState, today: string): string {
  const params = new URLSearchParams({ page: String(state.page), limit: String(state.limit) })
  if (state.sortBy) {
    params.set('sort_by', state.sortBy)
    params.set('sort_dir', state.sortDir)
  }
  if (state.search.trim()) params.set('search', state.search.trim())
  for (const key of FILTER_KEYS) if (state.filters[key].length) params.set(key, state.filters[key].join(','))
  if (state.filters.overdue.length) params.set('today', today)
  return params.toString()
}

export const hasActiveFilter = (s: ListState) =>
  s.search.trim() !== '' || FILTER_KEYS.some((k) => s.filters[k].length > 0)

/** Today's date in the browser's own time zone, YYYY-MM-DD. */
export function localToday(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`
}

/** Whole days from today to a YYYY-MM-DD date, both at local midnight. */
export function daysUntil(date: string, now: Date = new Date()): number {
  const [y, m, d] = date.slice(0, 10).split('-').map(Number)
  const target = new Date(y, m - 1, d)
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate())
  return Math.round((target.getTime() - today.getTime()) / 86_400_000)
}
