import { ref } from 'vue'
import { useLatest } from '@/core/composables/use-latest'
import type { PagedResult } from '@/core/api'
import { pricingProvider } from '../pricing.provider'
import type { PriceList } from '../pricing.types'

export interface PriceListFilters {
  owner: string
  kind: string
  is_active: string
  supplier_id: string
}

/** The paged price list table: query state, only the newest answer applies. */
export function usePriceLists() {
  const page = ref(1)
  const limit = 25
  const sortBy = ref<'name' | 'items_count'>('name')
  const sortDir = ref<'asc' | 'desc'>('asc')
  const filters = ref<PriceListFilters>({ owner: '', kind: '', is_active: '', supplier_id: '' })
  const search = ref('')
  const result = ref<PagedResult<PriceList> | null>(null)
  const loading = ref(false)
  const failed = ref(false)
  const latest = useLatest()

  async function load(): Promise<void> {
    const isLatest = latest.begin()
    loading.value = true
    try {
      const f = filters.value
      const answer = await pricingProvider.lists(
        {
          page: page.value,
          limit,
          sortBy: sortBy.value,
          sortDir: sortDir.value,
          filters: { owner: [f.owner], kind: [f.kind], is_active: [f.is_active], supplier_id: [f.supplier_id] },
        },
        search.value.trim(),
      )
      if (!isLatest()) return
      result.value = answer
      failed.value = false
    } catch {
      if (isLatest()) failed.value = true
    } finally {
      if (isLatest()) loading.value = false
    }
  }

  function sort(column: 'name' | 'items_count') {
    if (sortBy.value === column) sortDir.value = sortDir.value === 'asc' ? 'desc' : 'asc'
    else {
      sortBy.value = column
      sortDir.value = 'asc'
    }
    void load()
  }

  return { page, sortBy, sortDir, filters, search, result, loading, failed, load, sort }
}
