import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { resetRegistryLookupCache, useRegistryLookup } from './use-registry-lookup'
import { useAddressAutocomplete } from './use-address-autocomplete'
import type { RegistryCompany } from './forms.types'

const company: RegistryCompany = {
  name: 'Granit',
  vat_id: '5260250274',
  regon_id: '524713585',
  address: 'ul. Długa 1',
  postal_code: '00-001',
  city: 'Warszawa',
  country: 'PL',
  activity_end_date: null,
}

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

beforeEach(() => {
  vi.useFakeTimers()
  resetRegistryLookupCache()
})
afterEach(() => vi.useRealTimers())

describe('registry lookup', () => {
  it('shows the checksum message after 350 ms without a call, and looks up a valid NIP', async () => {
    const fetcher = vi.fn().mockResolvedValue(company)
    const l = useRegistryLookup(fetcher)
    l.onInput('5260250275', 'PL')
    await vi.advanceTimersByTimeAsync(349)
    expect(l.status.value).toBe('idle')
    await vi.advanceTimersByTimeAsync(1)
    expect(l.status.value).toBe('invalid')
    l.onInput('5260250274', 'PL')
    expect(l.status.value).toBe('searching')
    await vi.advanceTimersByTimeAsync(350)
    expect(fetcher).toHaveBeenCalledExactlyOnceWith({ kind: 'nip', digits: '5260250274' })
    expect(l.status.value).toBe('found')
    expect(l.company.value).toEqual(company)
  })

  it('waits 700 ms on a valid 9-digit REGON; a tenth digit cancels it', async () => {
    const fetcher = vi.fn().mockResolvedValue(company)
    const l = useRegistryLookup(fetcher)
    l.onInput('524713585', '')
    await vi.advanceTimersByTimeAsync(699)
    l.onInput('5247135851', '')
    await vi.advanceTimersByTimeAsync(2000)
    expect(fetcher).not.toHaveBeenCalled()
    l.onInput('524713585', '')
    await vi.advanceTimersByTimeAsync(700)
    expect(fetcher).toHaveBeenCalledOnce()
  })

  it('caches found and not-found answers', async () => {
    const fetcher = vi.fn(async (n: { digits: string }) => {
      if (n.digits === '123456785') throw { message: 'registry-company-not-found' }
      return company
    })
    const l = useRegistryLookup(fetcher)
    for (const input of ['5260250274', '123456785', '5260250274', '123456785']) {
      l.onInput(input, 'PL')
      await vi.advanceTimersByTimeAsync(1000)
    }
    expect(fetcher).toHaveBeenCalledTimes(2)
    expect(l.status.value).toBe('not-found')
    // Another field instance shares the cache.
    const other = useRegistryLookup(fetcher)
    other.onInput('526-025-02-74', 'PL')
    expect(other.status.value).toBe('found')
  })

  it('blocks calls for 30 s after a failure; "Try again" calls at once', async () => {
    const fetcher = vi.fn().mockRejectedValueOnce({ message: 'network-error', status: 0 }).mockResolvedValue(company)
    const l = useRegistryLookup(fetcher)
    l.onInput('5260250274', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    expect(l.status.value).toBe('unavailable')
    l.onInput('1234563218', 'PL')
    await vi.advanceTimersByTimeAsync(5000)
    expect(l.status.value).toBe('unavailable')
    expect(fetcher).toHaveBeenCalledTimes(1)
    l.retry()
    await vi.advanceTimersByTimeAsync(0)
    expect(fetcher).toHaveBeenLastCalledWith({ kind: 'nip', digits: '1234563218' })
    expect(l.status.value).toBe('found')
  })

  it('uses only the newest answer and stays idle outside Poland', async () => {
    const first = deferred<RegistryCompany>()
    const fetcher = vi
      .fn()
      .mockReturnValueOnce(first.promise)
      .mockResolvedValueOnce({ ...company, name: 'Newer' })
    const l = useRegistryLookup(fetcher)
    l.onInput('5260250274', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    l.onInput('1234563218', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    first.resolve({ ...company, name: 'Older' })
    await vi.advanceTimersByTimeAsync(0)
    expect(l.company.value?.name).toBe('Newer')
    l.onInput('5260250274', 'DE')
    expect([l.status.value, l.company.value]).toEqual(['idle', null])
  })
})

describe('address autocomplete', () => {
  it('asks 350 ms after the last keystroke, not under 3 characters, newest answer wins', async () => {
    const slow = deferred<{ display: string }[]>()
    const fetcher = vi
      .fn()
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce([{ display: 'Długa 5' }])
    const a = useAddressAutocomplete(fetcher)
    a.onInput(' dł ', 'PL', 'pl')
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetcher).not.toHaveBeenCalled()
    a.onInput('Dług', 'PL', 'pl')
    await vi.advanceTimersByTimeAsync(200)
    a.onInput(' Długa ', 'PL', 'pl')
    await vi.advanceTimersByTimeAsync(350)
    expect(fetcher).toHaveBeenCalledExactlyOnceWith({ query: 'Długa', country: 'PL', language: 'pl' })
    a.onInput('Długa 5', null, 'pl')
    await vi.advanceTimersByTimeAsync(350)
    expect(fetcher).toHaveBeenLastCalledWith({ query: 'Długa 5', language: 'pl' })
    slow.resolve([{ display: 'stale' }])
    await vi.advanceTimersByTimeAsync(0)
    expect(a.suggestions.value).toEqual([{ display: 'Długa 5' }])
  })

  it('empties the list on failure and on short text', async () => {
    const fetcher = vi
      .fn()
      .mockResolvedValueOnce([{ display: 'x' }])
      .mockRejectedValueOnce(new Error('down'))
    const a = useAddressAutocomplete(fetcher)
    a.onInput('Kraków', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    expect(a.suggestions.value).toHaveLength(1)
    a.onInput('Krakó', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    expect(a.suggestions.value).toEqual([])
    fetcher.mockResolvedValueOnce([{ display: 'y' }])
    a.onInput('Kra', 'PL')
    await vi.advanceTimersByTimeAsync(350)
    a.onInput('Kr', 'PL')
    expect(a.suggestions.value).toEqual([])
  })
})
