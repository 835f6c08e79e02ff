import {
  apiDelete,
  apiGet,
  apiPatch,
  apiPost,
  apiPut,
  buildListQuery,
  type ListQuery,
  type PagedResult,
} from '@/core/api'
import type {
  Calculation,
  CalculationBody,
  CompareAnswer,
  IdName,
  ItemBody,
  ItemSuggestion,
  PriceList,
  PriceListBody,
  PriceListItem,
  PriceListVersion,
  PriceSearchResult,
  VersionsAnswer,
} from './pricing.types'

const LISTS = 'companies/price-lists'
const CALCULATIONS = 'companies/pricing/calculations'

const version = (listId: number | string, versionId: number | string) => `${LISTS}/${listId}/versions/${versionId}`

/** Every back-end call of price lists, price search and calculations. */
export const pricingProvider = {
  lists: (query: ListQuery, search = '') => {
    const q = buildListQuery(query)
    return apiGet<PagedResult<PriceList>>(LISTS, search ? `${q}&search=${encodeURIComponent(search)}` : q)
  },
  list: (id: number | string) => apiGet<PriceList>(`${LISTS}/${id}`),
  createList: (body: PriceListBody) => apiPost<PriceList>(LISTS, body),
  updateList: (id: number | string, body: PriceListBody) => apiPut<PriceList>(`${LISTS}/${id}`, body),
  removeList: (id: number | string) => apiDelete(`${LISTS}/${id}`),
  currentItems: (id: number | string, query: ListQuery = { page: 1, limit: 1000 }) =>
    apiGet<PagedResult<PriceListItem>>(`${LISTS}/${id}/items`, buildListQuery(query)),
  suppliers: () => apiGet<PagedResult<IdName>>('companies/suppliers', buildListQuery({ page: 1, limit: 1000 })),

  versions: (listId: number | string) => apiGet<VersionsAnswer>(`${LISTS}/${listId}/versions`),
  version: (listId: number | string, versionId: number | string) =>
    apiGet<PriceListVersion>(version(listId, versionId)),
  createManualDraft: (listId: number | string) =>
    apiPost<PriceListVersion>(`${LISTS}/${listId}/versions`, { source: 'manual' }),
  publish: (listId: number | string, versionId: number | string, validFrom: string | null, note: string | null) =>
    apiPost(`${version(listId, versionId)}/publish`, { valid_from: validFrom, note }),
  discard: (listId: number | string, versionId: number | string) => apiDelete(version(listId, versionId)),
  restore: (listId: number | string, versionId: number | string) =>
    apiPost<PriceListVersion>(`${version(listId, versionId)}/restore`, {}),
  matchInventory: (listId: number | string, versionId: number | string) =>
    apiPost<{ matched: number; partial: number; not_found: number }>(
      `${version(listId, versionId)}/match-inventory`,
      {},
    ),
  addItem: (listId: number | string, versionId: number | string, item: ItemBody) =>
    apiPost(`${version(listId, versionId)}/items`, item),
  bulkUpdate: (listId: number | string, versionId: number | string, items: (ItemBody & { id: number })[]) =>
    apiPut(`${version(listId, versionId)}/items/bulk`, { items }),
  removeItem: (listId: number | string, versionId: number | string, itemId: number) =>
    apiDelete(`${version(listId, versionId)}/items/${itemId}`),
  restoreItem: (listId: number | string, versionId: number | string, baseItemId: number) =>
    apiPost(`${version(listId, versionId)}/items/restore`, { base_item_id: baseItemId }),
  /** Applies every row as one new draft, or nothing. Large row sets travel as an uploaded JSON file. */
  importRows: (listId: number | string, body: { original_filename: string; rows?: ItemBody[]; upload_uuid?: string }) =>
    apiPost<PriceListVersion>(`${LISTS}/${listId}/import`, body),
  uploadJson: (uuid: string, name: string, content: string, onProgress?: (fraction: number) => void) => {
    const form = new FormData()
    form.append('uuid', uuid)
    form.append('file', new Blob([content], { type: 'application/json' }), name)
    return apiPost('uploads', form, onProgress)
  },
  compare: (listId: number | string, a: number | string, b: number | string) =>
    apiGet<CompareAnswer>(`${LISTS}/${listId}/compare`, `version_a=${a}&version_b=${b}`),
  search: (q: string, supplierId: string, kind: string) => {
    const p = new URLSearchParams({ q })
    if (supplierId) p.append('supplier_id', supplierId)
    if (kind) p.append('kind', kind)
    return apiGet<{ results: PriceSearchResult[] }>(`${LISTS}/search`, p.toString())
  },

  calculations: (query: ListQuery, search: string) => {
    const q = buildListQuery(query)
    return apiGet<PagedResult<Calculation>>(CALCULATIONS, search ? `${q}&search=${encodeURIComponent(search)}` : q)
  },
  calculation: (id: number | string) => apiGet<Calculation>(`${CALCULATIONS}/${id}`),
  createCalculation: (body: CalculationBody) => apiPost<Calculation>(CALCULATIONS, body),
  updateCalculation: (id: number | string, body: CalculationBody) => apiPut<Calculation>(`${CALCULATIONS}/${id}`, body),
  archiveCalculation: (id: number | string) => apiPatch(`${CALCULATIONS}/${id}/status`, { status: 'archived' }),
  removeCalculation: (id: number | string) => apiDelete(`${CALCULATIONS}/${id}`),
  itemSuggestions: (search: string) =>
    apiGet<ItemSuggestion[]>('companies/quotes/item-suggestions', `search=${encodeURIComponent(search)}`),
  rate: (from: string, to: string) =>
    apiGet<{ rate: number | null }>(
      'currencies/rates',
      `from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`,
    ),
}
