import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ListQuery, PagedResult } from '@/core/api'
import { memoryUrlState, usePagedList } from '@/core/lists'
import { useNotesAutosave } from './use-notes-autosave'
import { useDuplicateEmailHint } from './use-duplicate-email-hint'
import type { Customer } from '../customers.types'

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const customer = (id: number): Customer => ({ id, is_company: 0, first_name: 'A', last_name: String(id) }) as Customer
const pageOf = (ids: number[], page: number, pages: number, total: number): PagedResult<Customer> => ({
  results: ids.map(customer),
  current_page: page,
  total_pages: pages,
  total_results: total,
})

describe('customers list on the kit', () => {
  const listOf = (fetcher: (q: ListQuery) => Promise<PagedResult<Customer>>, pageSize = 25) =>
    usePagedList<Customer>({ fetch: fetcher, pageSize, url: memoryUrlState() })

  it('sends page, limit and the applied search; clearing reloads without it', async () => {
    const fetcher = vi.fn().mockResolvedValue(pageOf([1], 1, 1, 1))
    const list = listOf(fetcher)
    await list.load()
    list.searchInput.value = '  nowak '
    expect(list.query.value.filters).toEqual({})
    await list.goToPage(3)
    await list.applySearch()
    expect(fetcher).toHaveBeenLastCalledWith({ page: 1, limit: 25, filters: { search: ['nowak'] } })
    await list.clearSearch()
    expect(fetcher).toHaveBeenLastCalledWith({ page: 1, limit: 25, filters: {} })
  })

  it('tells an empty directory from an empty search', async () => {
    const list = listOf(vi.fn().mockResolvedValue(pageOf([], 1, 0, 0)))
    await list.load()
    expect(list.emptyKind.value).toBe('empty')
    list.searchInput.value = 'zzz'
    await list.applySearch()
    expect(list.emptyKind.value).toBe('no-match')
  })

  it('appends pages of 20 on a phone and keeps only the newest answer', async () => {
    const slow = deferred<PagedResult<Customer>>()
    const fetcher = vi
      .fn()
      .mockResolvedValueOnce(pageOf([1, 2], 1, 2, 4))
      .mockResolvedValueOnce(pageOf([3, 4], 2, 2, 4))
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce(pageOf([9], 1, 1, 1))
    const list = listOf(fetcher, 20)
    await list.load()
    await list.loadMore()
    expect(list.rows.value.map((c) => c.id)).toEqual([1, 2, 3, 4])
    expect(list.hasMore.value).toBe(false)
    const stale = list.applySearch('x')
    await list.clearSearch()
    slow.resolve(pageOf([7, 8], 1, 1, 2))
    await stale
    expect(list.rows.value.map((c) => c.id)).toEqual([9])
  })

  it('reports a failed load', async () => {
    const list = listOf(vi.fn().mockRejectedValue({ message: 'x' }))
    expect(await list.load()).toBe(false)
    expect(list.failed.value).toBe(true)
  })
})

describe('notes autosave', () => {
  it('saves 1000 ms after the last edit, serialises saves and sends the newest text', async () => {
    const first = deferred<void>()
    const save = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(undefined)
    const n = useNotesAutosave({ save, onTooLong: vi.fn(), onFailed: vi.fn() })
    n.edit({ html: 'a', length: 1 })
    await vi.advanceTimersByTimeAsync(999)
    expect(save).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(save).toHaveBeenCalledWith('a')
    n.edit({ html: 'ab', length: 2 })
    void n.flush()
    n.edit({ html: 'abc', length: 3 })
    const done = n.flush()
    expect(save).toHaveBeenCalledTimes(1)
    first.resolve()
    await done
    expect(save.mock.calls.map((c) => c[0])).toEqual(['a', 'abc'])
  })

  it('saves exactly 15000 characters, refuses 15001 and warns once until a save succeeds', async () => {
    const save = vi.fn().mockResolvedValue(undefined)
    const onTooLong = vi.fn()
    const n = useNotesAutosave({ save, onTooLong, onFailed: vi.fn() })
    n.edit({ html: 'x', length: 15001 })
    await n.flush()
    n.edit({ html: 'xy', length: 15002 })
    await n.flush()
    expect([save.mock.calls.length, onTooLong.mock.calls.length]).toEqual([0, 1])
    n.edit({ html: 'ok', length: 15000 })
    await n.flush()
    n.edit({ html: 'long again', length: 15001 })
    await n.flush()
    expect(save).toHaveBeenCalledExactlyOnceWith('ok')
    expect(onTooLong).toHaveBeenCalledTimes(2)
  })

  it('reports a failed save', async () => {
    const onFailed = vi.fn()
    const n = useNotesAutosave({ save: vi.fn().mockRejectedValue(new Error('x')), onTooLong: vi.fn(), onFailed })
    n.edit({ html: 'a', length: 1 })
    await n.flush()
    expect(onFailed).toHaveBeenCalledOnce()
  })
})

describe('duplicate e-mail hint', () => {
  it('matches ignoring case, ignores the edited customer, clears on failure', async () => {
    const search = vi.fn().mockResolvedValue([{ id: 4, email: 'Jan@Firma.pl' }])
    const h = useDuplicateEmailHint(search)
    await h.check(' jan@firma.pl ')
    expect(h.duplicate.value).toBe(true)
    expect(search).toHaveBeenCalledWith('jan@firma.pl')
    await h.check('jan@firma.pl', 4)
    expect(h.duplicate.value).toBe(false)
    await h.check('jan@firma.pl')
    search.mockRejectedValueOnce(new Error('x'))
    await h.check('jan@firma.pl')
    expect(h.duplicate.value).toBe(false)
    await h.check('ab')
    expect(search).toHaveBeenCalledTimes(4)
  })
})
