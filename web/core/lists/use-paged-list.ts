import { computed, isRef, ref, shallowRef, type Ref } from 'vue'
import type { ListQuery, PagedResult } from '@/core/api'
import { useLatest } from '@/core/composables/use-latest'
import { memoryUrlState, routeUrlState, type UrlState } from './url-state'

export type SortDir = 'asc' | 'desc'

export interface PagedListOptions<T> {
  /** The list call, e.g. `(q) => customersProvider.list(q)`. */
  fetch: (query: ListQuery) => Promise<PagedResult<T>>
  /** Rows per page (a ref when it follows the window size). */
  pageSize?: number | Ref<number>
  /** Filter names kept in the URL (values comma-joined); `search` is always kept. */
  filters?: string[]
  /** Sort columns the list may be sorted by; anything else in the URL is ignored. */
  sortable?: string[]
  defaultSort?: { by: string; dir?: SortDir }
  /** Defaults to the current route's query. */
  url?: UrlState
}

export const DEFAULT_PAGE_SIZE = 25

/**
 * State of a paged list: page, sort, filters and search live in the URL and are
 * read back on load, so a reload shows the same view. Only the newest answer is
 * used. `loadMore` appends the next page (the card lists of phones).
 */
export function usePagedList<T>(options: PagedListOptions<T>) {
  const url = options.url ?? routeUrlState() ?? memoryUrlState()
  const filterNames = options.filters ?? []
  const pageSize = isRef(options.pageSize) ? options.pageSize : ref(options.pageSize ?? DEFAULT_PAGE_SIZE)
  const latest = useLatest()

  const initial = url.read()
  const page = ref(Math.max(1, Math.floor(Number(initial.page)) || 1))
  const sortOk = (by: string | undefined) => !!by && (options.sortable ?? []).includes(by)
  const sortBy = ref<string | undefined>(sortOk(initial.sort) ? initial.sort : options.defaultSort?.by)
  const sortDir = ref<SortDir>(
    initial.dir === 'desc' || initial.dir === 'asc' ? initial.dir : (options.defaultSort?.dir ?? 'asc'),
  )
  const search = ref((initial.search ?? '').trim())
  const searchInput = ref(search.value)
  const filters = ref<Record<string, string[]>>(
    Object.fromEntries(
      filterNames.filter((n) => initial[n]).map((n) => [n, initial[n].split(',').filter((v) => v !== '')]),
    ),
  )

  const rows = shallowRef<T[]>([])
  const totalResults = ref<number | null>(null)
  const totalPages = ref(0)
  const loading = ref(false)
  const failed = ref(false)

  const query = computed<ListQuery>(() => {
    const f: Record<string, string[]> = {}
    if (search.value !== '') f.search = [search.value]
    for (const [name, values] of Object.entries(filters.value)) if (values.length > 0) f[name] = values
    const q: ListQuery = { page: page.value, limit: pageSize.value, filters: f }
    if (sortBy.value) {
      q.sortBy = sortBy.value
      q.sortDir = sortDir.value
    }
    return q
  })

  const searchActive = computed(() => search.value !== '')
  const filtered = computed(() => searchActive.value || Object.values(filters.value).some((v) => v.length > 0))
  const hasMore = computed(() => page.value < totalPages.value)
  /** `empty`: nothing at all yet; `no-match`: nothing for this search or these filters. */
  const emptyKind = computed<'none' | 'empty' | 'no-match'>(() => {
    if (failed.value || loading.value || totalResults.value === null || rows.value.length > 0) return 'none'
    return filtered.value ? 'no-match' : 'empty'
  })

  function writeUrl(keepPage = true) {
    const params: Record<string, string | undefined> = {
      page: keepPage && page.value > 1 ? String(page.value) : undefined,
      search: search.value || undefined,
      sort: sortBy.value && sortBy.value !== options.defaultSort?.by ? sortBy.value : undefined,
      dir: sortBy.value && sortDir.value !== (options.defaultSort?.dir ?? 'asc') ? sortDir.value : undefined,
    }
    for (const name of filterNames) params[name] = (filters.value[name] ?? []).join(',') || undefined
    url.write(params)
  }

  /** Loads the current page; resolves to false when the load failed (the page tells the user). */
  async function load({ append = false }: { append?: boolean } = {}): Promise<boolean> {
    const isLatest = latest.begin()
    loading.value = true
    try {
      const answer = await options.fetch(query.value)
      if (!isLatest()) return true
      const results = Array.isArray(answer?.results) ? answer.results : []
      rows.value = append ? [...rows.value, ...results] : results
      totalResults.value = Number(answer?.total_results ?? results.length)
      totalPages.value = Number(answer?.total_pages ?? 0)
      failed.value = false
      return true
    } catch {
      if (!isLatest()) return true
      failed.value = true
      return false
    } finally {
      if (isLatest()) loading.value = false
    }
  }

  function restart(): Promise<boolean> {
    page.value = 1
    writeUrl()
    return load()
  }

  return {
    rows,
    page,
    pageSize,
    sortBy,
    sortDir,
    search,
    searchInput,
    filters,
    totalResults,
    totalPages,
    loading,
    failed,
    query,
    searchActive,
    filtered,
    hasMore,
    emptyKind,
    load,
    /** Applies the typed search (trimmed) from the first page. */
    applySearch(text: string = searchInput.value): Promise<boolean> {
      search.value = text.trim()
      searchInput.value = text
      return restart()
    },
    clearSearch(): Promise<boolean> {
      search.value = ''
      searchInput.value = ''
      return restart()
    },
    setFilter(name: string, values: string[]): Promise<boolean> {
      filters.value = { ...filters.value, [name]: values.filter((v) => v !== '') }
      return restart()
    },
    setSort(by: string, dir: SortDir = 'asc'): Promise<boolean> {
      sortBy.value = by
      sortDir.value = dir
      return restart()
    },
    goToPage(p: number): Promise<boolean> {
      page.value = Math.max(1, Math.min(Math.floor(p), Math.max(1, totalPages.value)))
      writeUrl()
      return load()
    },
    /** Appends the next page; its number stays out of the URL (a reload starts from the top). */
    loadMore(): Promise<boolean> {
      if (!hasMore.value || loading.value) return Promise.resolve(true)
      page.value += 1
      return load({ append: true })
    },
  }
}

export type PagedList<T> = ReturnType<typeof usePagedList<T>>
