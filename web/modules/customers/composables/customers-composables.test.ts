import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetRegistryLookupCache, useRegistryLookup } from './use-registry-lookup';
import { useAddressAutocomplete } from './use-address-autocomplete';
import { useCustomersList, type CustomerPage } from './use-customers-list';
import { useNotesAutosave } from './use-notes-autosave';
import { useDuplicateEmailHint } from './use-duplicate-email-hint';
import type { Customer, RegistryCompany } from '../customers.types';

const company: RegistryCompany = {
  name: 'Granit', vat_id: '5260250274', regon_id: '524713585', address: 'ul. Długa 1',
  postal_code: '00-001', city: 'Warszawa', country: 'PL', activity_end_date: null,
};

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetRegistryLookupCache();
});
afterEach(() => vi.useRealTimers());

describe('registry lookup', () => {
  it('shows the checksum message after 350 ms without a call, and looks up a valid NIP', async () => {
    const fetcher = vi.fn().mockResolvedValue(company);
    const l = useRegistryLookup(fetcher);
    l.onInput('5260250275', 'PL');
    await vi.advanceTimersByTimeAsync(349);
    expect(l.status.value).toBe('idle');
    await vi.advanceTimersByTimeAsync(1);
    expect(l.status.value).toBe('invalid');
    l.onInput('5260250274', 'PL');
    expect(l.status.value).toBe('searching');
    await vi.advanceTimersByTimeAsync(350);
    expect(fetcher).toHaveBeenCalledExactlyOnceWith({ kind: 'nip', digits: '5260250274' });
    expect(l.status.value).toBe('found');
    expect(l.company.value).toEqual(company);
  });

  it('waits 700 ms on a valid 9-digit REGON; a tenth digit cancels it', async () => {
    const fetcher = vi.fn().mockResolvedValue(company);
    const l = useRegistryLookup(fetcher);
    l.onInput('524713585', '');
    await vi.advanceTimersByTimeAsync(699);
    l.onInput('5247135851', '');
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetcher).not.toHaveBeenCalled();
    l.onInput('524713585', '');
    await vi.advanceTimersByTimeAsync(700);
    expect(fetcher).toHaveBeenCalledOnce();
  });

  it('caches found and not-found answers', async () => {
    const fetcher = vi.fn(async (n: { digits: string }) => {
      if (n.digits === '123456785') throw { message: 'registry-company-not-found' };
      return company;
    });
    const l = useRegistryLookup(fetcher);
    for (const input of ['5260250274', '123456785', '5260250274', '123456785']) {
      l.onInput(input, 'PL');
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(l.status.value).toBe('not-found');
    // Another field instance shares the cache.
    const other = useRegistryLookup(fetcher);
    other.onInput('526-025-02-74', 'PL');
    expect(other.status.value).toBe('found');
  });

  it('blocks calls for 30 s after a failure; "Try again" calls at once', async () => {
    const fetcher = vi.fn().mockRejectedValueOnce({ message: 'network-error', status: 0 }).mockResolvedValue(company);
    const l = useRegistryLookup(fetcher);
    l.onInput('5260250274', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    expect(l.status.value).toBe('unavailable');
    l.onInput('1234563218', 'PL');
    await vi.advanceTimersByTimeAsync(5000);
    expect(l.status.value).toBe('unavailable');
    expect(fetcher).toHaveBeenCalledTimes(1);
    l.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetcher).toHaveBeenLastCalledWith({ kind: 'nip', digits: '1234563218' });
    expect(l.status.value).toBe('found');
  });

  it('uses only the newest answer and stays idle outside Poland', async () => {
    const first = deferred<RegistryCompany>();
    const fetcher = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValueOnce({ ...company, name: 'Newer' });
    const l = useRegistryLookup(fetcher);
    l.onInput('5260250274', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    l.onInput('1234563218', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    first.resolve({ ...company, name: 'Older' });
    await vi.advanceTimersByTimeAsync(0);
    expect(l.company.value?.name).toBe('Newer');
    l.onInput('5260250274', 'DE');
    expect([l.status.value, l.company.value]).toEqual(['idle', null]);
  });
});

describe('address autocomplete', () => {
  it('asks 350 ms after the last keystroke, not under 3 characters, newest answer wins', async () => {
    const slow = deferred<{ display: string }[]>();
    const fetcher = vi.fn().mockReturnValueOnce(slow.promise).mockResolvedValueOnce([{ display: 'Długa 5' }]);
    const a = useAddressAutocomplete(fetcher);
    a.onInput(' dł ', 'PL', 'pl');
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetcher).not.toHaveBeenCalled();
    a.onInput('Dług', 'PL', 'pl');
    await vi.advanceTimersByTimeAsync(200);
    a.onInput(' Długa ', 'PL', 'pl');
    await vi.advanceTimersByTimeAsync(350);
    expect(fetcher).toHaveBeenCalledExactlyOnceWith({ query: 'Długa', country: 'PL', language: 'pl' });
    a.onInput('Długa 5', null, 'pl');
    await vi.advanceTimersByTimeAsync(350);
    expect(fetcher).toHaveBeenLastCalledWith({ query: 'Długa 5', language: 'pl' });
    slow.resolve([{ display: 'stale' }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(a.suggestions.value).toEqual([{ display: 'Długa 5' }]);
  });

  it('empties the list on failure and on short text', async () => {
    const fetcher = vi.fn().mockResolvedValueOnce([{ display: 'x' }]).mockRejectedValueOnce(new Error('down'));
    const a = useAddressAutocomplete(fetcher);
    a.onInput('Kraków', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    expect(a.suggestions.value).toHaveLength(1);
    a.onInput('Krakó', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    expect(a.suggestions.value).toEqual([]);
    fetcher.mockResolvedValueOnce([{ display: 'y' }]);
    a.onInput('Kra', 'PL');
    await vi.advanceTimersByTimeAsync(350);
    a.onInput('Kr', 'PL');
    expect(a.suggestions.value).toEqual([]);
  });
});

const customer = (id: number): Customer => ({ id, is_company: 0, first_name: 'A', last_name: String(id) } as Customer);
const pageOf = (ids: number[], page: number, pages: number, total: number): CustomerPage => ({
  results: ids.map(customer), current_page: page, total_pages: pages, total_results: total,
});

describe('customers list state', () => {
  it('sends page, limit and the applied search; clearing reloads without it', async () => {
    const fetcher = vi.fn().mockResolvedValue(pageOf([1], 1, 1, 1));
    const list = useCustomersList(fetcher);
    await list.load();
    list.searchInput.value = '  nowak ';
    expect(list.query.value.filters).toEqual({});
    await list.goToPage(3);
    await list.applySearch();
    expect(fetcher).toHaveBeenLastCalledWith({ page: 1, limit: 25, filters: { search: new Set(['nowak']) } });
    await list.clearSearch();
    expect(fetcher).toHaveBeenLastCalledWith({ page: 1, limit: 25, filters: {} });
  });

  it('tells an empty directory from an empty search and hides the toolbar only for the former', async () => {
    const fetcher = vi.fn().mockResolvedValue(pageOf([], 1, 0, 0));
    const list = useCustomersList(fetcher);
    await list.load();
    expect([list.emptyKind.value, list.showToolbar.value]).toEqual(['directory', false]);
    list.searchInput.value = 'zzz';
    await list.applySearch();
    expect([list.emptyKind.value, list.showToolbar.value]).toEqual(['search', true]);
  });

  it('appends pages of 20 on a phone and keeps only the newest answer', async () => {
    const slow = deferred<CustomerPage>();
    const fetcher = vi.fn()
      .mockResolvedValueOnce(pageOf([1, 2], 1, 2, 4))
      .mockResolvedValueOnce(pageOf([3, 4], 2, 2, 4))
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce(pageOf([9], 1, 1, 1));
    const list = useCustomersList(fetcher, { limit: 20 });
    await list.load();
    await list.loadMore();
    expect(list.rows.value.map((c) => c.id)).toEqual([1, 2, 3, 4]);
    expect(list.hasMore.value).toBe(false);
    const stale = list.applySearch();
    await list.clearSearch();
    slow.resolve(pageOf([7, 8], 1, 1, 2));
    await stale;
    expect(list.rows.value.map((c) => c.id)).toEqual([9]);
  });

  it('reports a failed load', async () => {
    const list = useCustomersList(vi.fn().mockRejectedValue({ message: 'x' }));
    expect(await list.load()).toBe(false);
    expect(list.failed.value).toBe(true);
  });
});

describe('notes autosave', () => {
  it('saves 1000 ms after the last edit, serialises saves and sends the newest text', async () => {
    const first = deferred<void>();
    const save = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(undefined);
    const n = useNotesAutosave({ save, onTooLong: vi.fn(), onFailed: vi.fn() });
    n.edit({ html: 'a', length: 1 });
    await vi.advanceTimersByTimeAsync(999);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save).toHaveBeenCalledWith('a');
    n.edit({ html: 'ab', length: 2 });
    void n.flush();
    n.edit({ html: 'abc', length: 3 });
    const done = n.flush();
    expect(save).toHaveBeenCalledTimes(1);
    first.resolve();
    await done;
    expect(save.mock.calls.map((c) => c[0])).toEqual(['a', 'abc']);
  });

  it('saves exactly 15000 characters, refuses 15001 and warns once until a save succeeds', async () => {
    const save = vi.fn().mockResolvedValue(undefined);
    const onTooLong = vi.fn();
    const n = useNotesAutosave({ save, onTooLong, onFailed: vi.fn() });
    n.edit({ html: 'x', length: 15001 });
    await n.flush();
    n.edit({ html: 'xy', length: 15002 });
    await n.flush();
    expect([save.mock.calls.length, onTooLong.mock.calls.length]).toEqual([0, 1]);
    n.edit({ html: 'ok', length: 15000 });
    await n.flush();
    n.edit({ html: 'long again', length: 15001 });
    await n.flush();
    expect(save).toHaveBeenCalledExactlyOnceWith('ok');
    expect(onTooLong).toHaveBeenCalledTimes(2);
  });

  it('reports a failed save', async () => {
    const onFailed = vi.fn();
    const n = useNotesAutosave({ save: vi.fn().mockRejectedValue(new Error('x')), onTooLong: vi.fn(), onFailed });
    n.edit({ html: 'a', length: 1 });
    await n.flush();
    expect(onFailed).toHaveBeenCalledOnce();
  });
});

describe('duplicate e-mail hint', () => {
  it('matches ignoring case, ignores the edited customer, clears on failure', async () => {
    const search = vi.fn().mockResolvedValue([{ id: 4, email: 'Jan@Firma.pl' }]);
    const h = useDuplicateEmailHint(search);
    await h.check(' jan@firma.pl ');
    expect(h.duplicate.value).toBe(true);
    expect(search).toHaveBeenCalledWith('jan@firma.pl');
    await h.check('jan@firma.pl', 4);
    expect(h.duplicate.value).toBe(false);
    await h.check('jan@firma.pl');
    search.mockRejectedValueOnce(new Error('x'));
    await h.check('jan@firma.pl');
    expect(h.duplicate.value).toBe(false);
    await h.check('ab');
    expect(search).toHaveBeenCalledTimes(4);
  });
});
