import { computed, ref, shallowRef } from 'vue';
import type { Customer } from '../customers.types';

export interface CustomerListQuery {
  page: number;
  limit: number;
  filters: Record<string, Set<string>>;
}

export interface CustomerPage {
  results: Customer[];
  total_pages: number;
  total_results: number;
  current_page: number;
}

export type CustomerListFetcher = (query: CustomerListQuery) => Promise<CustomerPage>;

export const DESKTOP_PAGE_SIZE = 25;
export const MOBILE_PAGE_SIZE = 20;

/**
 * State of the customer list: page, search (typed vs applied), the loaded page and
 * the "newest answer wins" numbering. `append` mode (phone) adds pages to the rows.
 */
export function useCustomersList(fetcher: CustomerListFetcher, options: { limit?: number } = {}) {
  const page = ref(1);
  const limit = ref(options.limit ?? DESKTOP_PAGE_SIZE);
  const searchInput = ref('');
  const appliedSearch = ref('');
  const rows = shallowRef<Customer[]>([]);
  const totalResults = ref<number | null>(null);
  const totalPages = ref(0);
  const loading = ref(false);
  const failed = ref(false);
  let sequence = 0;

  const query = computed<CustomerListQuery>(() => {
    const filters: Record<string, Set<string>> = {};
    if (appliedSearch.value !== '') filters.search = new Set([appliedSearch.value]);
    return { page: page.value, limit: limit.value, filters };
  });

  const searchActive = computed(() => appliedSearch.value !== '');
  /** The search box and "Add customer" show once there is a customer or a search. */
  const showToolbar = computed(() => searchActive.value || (totalResults.value ?? 0) > 0);
  const hasMore = computed(() => page.value < totalPages.value);
  const emptyKind = computed<'none' | 'directory' | 'search'>(() => {
    if (failed.value || loading.value || totalResults.value === null || rows.value.length > 0) return 'none';
    return searchActive.value ? 'search' : 'directory';
  });

  /** Loads the current page; returns false when the load failed (the caller toasts). */
  async function load({ append = false }: { append?: boolean } = {}): Promise<boolean> {
    const mine = ++sequence;
    loading.value = true;
    try {
      const answer = await fetcher(query.value);
      if (mine !== sequence) return true;
      const results = Array.isArray(answer?.results) ? answer.results : [];
      rows.value = append ? [...rows.value, ...results] : results;
      totalResults.value = Number(answer?.total_results ?? results.length);
      totalPages.value = Number(answer?.total_pages ?? 0);
      failed.value = false;
      return true;
    } catch {
      if (mine !== sequence) return true;
      failed.value = true;
      return false;
    } finally {
      if (mine === sequence) loading.value = false;
    }
  }

  function applySearch() {
    appliedSearch.value = searchInput.value.trim();
    page.value = 1;
    return load();
  }

  function clearSearch() {
    searchInput.value = '';
    appliedSearch.value = '';
    page.value = 1;
    return load();
  }

  function goToPage(p: number) {
    page.value = Math.max(1, p);
    return load();
  }

  function loadMore() {
    if (!hasMore.value || loading.value) return Promise.resolve(true);
    page.value += 1;
    return load({ append: true });
  }

  return {
    page, limit, searchInput, appliedSearch, rows, totalResults, totalPages, loading, failed,
    query, searchActive, showToolbar, hasMore, emptyKind,
    load, applySearch, clearSearch, goToPage, loadMore,
  };
}
