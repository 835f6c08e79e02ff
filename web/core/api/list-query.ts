export interface ListQuery {
  page?: number
  limit?: number
  sortBy?: string
  sortDir?: 'asc' | 'desc'
  /** Parameter name → values (a Set, an array or a Map's values). */
  filters?: Record<string, Iterable<string | number> | null | undefined> | Map<string, Iterable<string | number>>
}

/** Encodes a list query: page, limit, sort_by/sort_dir and one comma-joined parameter per non-empty filter. */
export function buildListQuery(query: ListQuery): string {
  const params = new URLSearchParams()
  if (query.page) params.append('page', String(query.page))
  if (query.limit) params.append('limit', String(query.limit))
  if (query.sortBy) {
    params.append('sort_by', query.sortBy)
    params.append('sort_dir', query.sortDir ?? 'asc')
  }
  const filters = query.filters instanceof Map ? query.filters.entries() : Object.entries(query.filters ?? {})
  for (const [name, values] of filters) {
    if (!values) continue
    const list = [...values].map(String).filter((v) => v !== '')
    if (list.length > 0) params.append(name, list.join(','))
  }
  return params.toString()
}
