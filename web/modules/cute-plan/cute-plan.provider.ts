import {
  apiDelete,
  apiGet,
  apiPost,
  apiPut,
  buildListQuery,
  rowsOf,
  type ListQuery,
  type PagedResult,
} from '@/core/api'
import type { CutPlanRecord, PlanBody, PlanFilters } from './cute-plan.types'

const BASE = 'companies/cute-plans'
const searchQuery = (text: string, limit: number) => buildListQuery({ page: 1, limit, filters: { search: [text] } })

export interface InventoryItemRow {
  id: number
  name: string
  status?: string
  kind?: string
  length?: number | null
  width?: number | null
  height?: number | null
  estimated_price?: number | string | null
  estimated_price_converted?: { amount?: number } | null
  available_quantity?: number | null
  quantity?: number | null
  listing_number?: string | null
  sku?: string | null
  types?: { id: number; name: string; slug: string }[]
}

export const cutePlanProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<CutPlanRecord>>(BASE, buildListQuery(query)),
  filters: () => apiGet<PlanFilters>(`${BASE}/filters`),
  get: (id: number) => apiGet<CutPlanRecord>(`${BASE}/${id}`),
  create: (body: PlanBody) => apiPost<CutPlanRecord>(BASE, body),
  update: (id: number, body: PlanBody) => apiPut<CutPlanRecord>(`${BASE}/${id}`, body),
  duplicate: (id: number) => apiPost<CutPlanRecord>(`${BASE}/${id}/duplicate`, {}),
  remove: (id: number) => apiDelete(`${BASE}/${id}`),
  /** Hands the named offcuts to inventory; the server sends each key once. */
  sendRemnants: (id: number, keys: string[]) =>
    apiPost<{ sent: { key: string; item_id: number }[]; already: string[]; exported_remnants: string[] }>(
      `${BASE}/${id}/remnants`,
      { keys },
    ),
  inventoryItems: async (text: string) =>
    rowsOf<InventoryItemRow>(await apiGet<unknown>('companies/inventory/items', searchQuery(text, 20))),
  inventoryTypes: async () =>
    rowsOf<{ id: number; name: string; slug: string; color?: string }>(
      await apiGet<unknown>('companies/inventory/types', buildListQuery({ limit: 100 })),
    ),
  customers: async (text: string) =>
    rowsOf<{ id: number; name: string | null; first_name: string | null; last_name: string | null }>(
      await apiGet<unknown>('companies/customers', new URLSearchParams({ search: text, limit: '10' }).toString()),
    ),
  orders: async (text: string) =>
    rowsOf<{ id: number; order_number: string; title: string | null; customer?: { name?: string | null } | null }>(
      await apiGet<unknown>('companies/orders', searchQuery(text, 15)),
    ),
  quotes: async (text: string) =>
    rowsOf<{ id: number; reference_number: string | null; name: string | null }>(
      await apiGet<unknown>('companies/quotes', searchQuery(text, 15)),
    ),
}
