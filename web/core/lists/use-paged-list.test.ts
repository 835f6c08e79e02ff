import { describe, expect, it, vi } from 'vitest'
import type { PagedResult } from '@/core/api'
import { memoryUrlState } from './url-state'
import { usePagedList } from './use-paged-list'

type Row = { id: number }
const pageOf = (ids: number[], page = 1, pages = 1, total = ids.length): PagedResult<Row> => ({
  results: ids.map((id) => ({ id })),
  current_page: page,
  total_pages: pages,
  total_results: total,
})

function deferred<T>() {
  let resolve!: (v: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

describe('usePagedList', () => {
  it('keeps page, sort, filters and search in the URL and starts from them after a reload', async () => {
    const url = memoryUrlState()
    const fetch = vi.fn().mockResolvedValue(pageOf([1], 1, 5, 120))
    const options = { fetch, url, filters: ['status'], sortable: ['name'], pageSize: 20 }
    const list = usePagedList<Row>(options)
    await list.load()
    await list.applySearch('  nowak ')
    await list.setSort('name', 'desc')
    await list.setFilter('status', ['new', 'open'])
    await list.goToPage(3)
    expect(url.current).toEqual({ page: '3', search: 'nowak', sort: 'name', dir: 'desc', status: 'new,open' })

    // A reload builds the same query from the URL.
    const again = usePagedList<Row>({ ...options, url: memoryUrlState(url.current) })
    await again.load()
    expect(fetch).toHaveBeenLastCalledWith({
      page: 3,
      limit: 20,
      sortBy: 'name',
      sortDir: 'desc',
      filters: { search: ['nowak'], status: ['new', 'open'] },
    })
    expect(again.searchInput.value).toBe('nowak')
  })

  it('ignores a sort column it does not offer and a nonsense page', async () => {
    const fetch = vi.fn().mockResolvedValue(pageOf([]))
    const list = usePagedList<Row>({ fetch, url: memoryUrlState({ sort: 'password', page: 'x' }), sortable: ['name'] })
    await list.load()
    expect(fetch).toHaveBeenCalledWith({ page: 1, limit: 25, filters: {} })
  })

  it('a new search starts from the first page; clearing it drops it from the URL', async () => {
    const url = memoryUrlState({ page: '4' })
    const fetch = vi.fn().mockResolvedValue(pageOf([1], 4, 9))
    const list = usePagedList<Row>({ fetch, url })
    await list.load()
    await list.applySearch('kamień')
    expect(url.current).toEqual({ search: 'kamień' })
    await list.clearSearch()
    expect(url.current).toEqual({})
    expect(fetch).toHaveBeenLastCalledWith({ page: 1, limit: 25, filters: {} })
  })

  it('uses only the newest answer', async () => {
    const slow = deferred<PagedResult<Row>>()
    const fetch = vi
      .fn()
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce(pageOf([9]))
    const list = usePagedList<Row>({ fetch, url: memoryUrlState() })
    const stale = list.applySearch('a')
    await list.applySearch('ab')
    slow.resolve(pageOf([1, 2]))
    await stale
    expect(list.rows.value.map((r) => r.id)).toEqual([9])
    expect(list.loading.value).toBe(false)
  })

  it('tells an empty list from an empty search, appends pages and reports a failure', async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(pageOf([], 1, 0))
      .mockResolvedValueOnce(pageOf([], 1, 0))
      .mockResolvedValueOnce(pageOf([1, 2], 1, 2, 4))
      .mockResolvedValueOnce(pageOf([3, 4], 2, 2, 4))
      .mockRejectedValueOnce({ message: 'network-error', status: 0 })
    const url = memoryUrlState()
    const list = usePagedList<Row>({ fetch, url })
    await list.load()
    expect(list.emptyKind.value).toBe('empty')
    await list.applySearch('zzz')
    expect(list.emptyKind.value).toBe('no-match')
    await list.clearSearch()
    await list.loadMore()
    expect(list.rows.value.map((r) => r.id)).toEqual([1, 2, 3, 4])
    expect([list.hasMore.value, url.current.page]).toEqual([false, undefined])
    expect(await list.load()).toBe(false)
    expect([list.failed.value, list.emptyKind.value]).toEqual([true, 'none'])
  })
})
