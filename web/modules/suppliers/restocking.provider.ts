import { apiGet, apiPatch, apiPost, apiPut, buildListQuery, type ListQuery, type PagedResult } from '@/core/api'
import type {
  GenerateAnswer,
  LowStockAnswer,
  OrderListRow,
  PreviewAnswer,
  RestockingEvent,
  RestockingOrder,
  Statistics,
} from './suppliers.types'

const BASE = 'companies/restocking'
const ORDERS = `${BASE}/orders`
type Id = number | string

export interface ReceiveBody {
  items: { order_item_id: number; quantity_received: number; discrepancy_type: string | null; notes: string | null }[]
  notes: string | null
}

export const restockingProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<OrderListRow>>(ORDERS, buildListQuery(query)),
  get: (id: Id) => apiGet<RestockingOrder>(`${ORDERS}/${id}`),
  create: (body: Record<string, unknown>) => apiPost<RestockingOrder>(ORDERS, body),
  update: (id: Id, body: Record<string, unknown>) => apiPut<RestockingOrder>(`${ORDERS}/${id}`, body),
  duplicate: (id: Id) => apiPost<{ id: number; order_number: string }>(`${ORDERS}/${id}/duplicate`),
  send: (id: Id, body: { email: string; subject: string }) => apiPatch(`${ORDERS}/${id}/send`, body),
  cancel: (id: Id, reason: string | null) => apiPatch(`${ORDERS}/${id}/cancel`, { reason }),
  /** The key makes a repeated submit of the same receipt count once. */
  receive: (id: Id, body: ReceiveBody, key: string) =>
    apiPatch<{ order_status: string; delivery: { id: number; items: { id: number; order_item_id: number }[] } }>(
      `${ORDERS}/${id}/receive`,
      { ...body, idempotency_key: key },
    ),
  uploadPhotos: (id: Id, deliveryItemId: Id, files: File[]) => {
    const form = new FormData()
    for (const f of files) form.append('files[]', f)
    return apiPost(`${ORDERS}/${id}/delivery-items/${deliveryItemId}/photos`, form)
  },
  createReturn: (id: Id, body: Record<string, unknown>, key: string) =>
    apiPost<{ return_number: string }>(`${ORDERS}/${id}/returns`, { ...body, idempotency_key: key }),
  acceptSubstitute: (id: Id, itemId: Id, body: { inventory_item_id?: number; create_inventory_item?: boolean }) =>
    apiPatch(`${ORDERS}/${id}/items/${itemId}/substitute/accept`, body),
  rejectSubstitute: (id: Id, itemId: Id) => apiPatch(`${ORDERS}/${id}/items/${itemId}/substitute/reject`, {}),
  lowStock: () => apiGet<LowStockAnswer>(`${BASE}/low-stock`),
  preview: () => apiGet<PreviewAnswer>(`${ORDERS}/auto-generate/preview`),
  generate: (items: { inventory_item_id: number; supplier_id: number; quantity: number }[]) =>
    apiPost<GenerateAnswer>(`${ORDERS}/auto-generate`, { items }),
  events: (query: ListQuery) => apiGet<PagedResult<RestockingEvent>>(`${BASE}/events`, buildListQuery(query)),
  statistics: (params: { period?: string; from?: string; to?: string }) =>
    apiGet<Statistics>(
      `${ORDERS}/statistics`,
      new URLSearchParams(Object.entries(params).filter(([, v]) => !!v) as [string, string][]).toString(),
    ),
}
