import { ApiClient, apiDelete, apiGet, apiPatch, apiPost, apiPut, toApiError, type PagedResult } from '@/core/api'
import type { FlowStage, Order, OrderRow, StagePresetSummary } from './orders.types'

const BASE = 'companies/orders'

function rowsOf<T>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[]
  const a = answer as { results?: unknown } | null
  return Array.isArray(a?.results) ? (a.results as T[]) : []
}

function blob(url: string): Promise<Blob> {
  return ApiClient.http.get<Blob>(url, { responseType: 'blob' }).then(
    (r) => r.data,
    (err: unknown) => Promise.reject(toApiError(err)),
  )
}

export interface AssignableUser {
  id: number
  first_name: string
  last_name: string
}

export const ordersProvider = {
  /** `query` is the encoded list query of the page (see list-state). */
  list: (query: string) => apiGet<PagedResult<OrderRow>>(BASE, query),
  get: (id: number | string) => apiGet<Order>(`${BASE}/${id}`),
  /** The key makes a retried save answer the order created the first time. */
  create: (body: Record<string, unknown>, idempotencyKey: string) =>
    ApiClient.http
      .post<{ id: number; order_number: string }>(BASE, body, { headers: { 'Idempotency-Key': idempotencyKey } })
      .then(
        (r) => r.data,
        (err: unknown) => Promise.reject(toApiError(err)),
      ),
  update: (id: number | string, body: Record<string, unknown>) => apiPut<Order>(`${BASE}/${id}`, body),
  changeStage: (id: number, stageId: number) => apiPatch<Order>(`${BASE}/${id}/stage`, { stage_id: stageId }),
  changeStatus: (id: number, status: string) => apiPatch<Order>(`${BASE}/${id}/status`, { status }),
  startProduction: (id: number, force: boolean) => apiPost<Order>(`${BASE}/${id}/start-production`, { force }),
  addPayment: (id: number, body: Record<string, unknown>) => apiPost<Order>(`${BASE}/${id}/payments`, body),
  addAssignee: (id: number, body: Record<string, unknown>) => apiPost<Order>(`${BASE}/${id}/assignees`, body),
  assignableUsers: async () => rowsOf<AssignableUser>(await apiGet<unknown>(`${BASE}/assignable-users`)),
  /** Files reach the server through the temporary upload and are attached by uuid. */
  attachFiles: (id: number, uploads: string[], collection: 'order_files' | 'order_images') =>
    apiPost<Order>(`${BASE}/${id}/files`, { uploads, collection }),
  deleteFile: (id: number, fileId: number) => apiDelete(`${BASE}/${id}/files/${fileId}`),
  fileBlob: (id: number, fileId: number) => blob(`${BASE}/${id}/files/${fileId}`),
  pdf: (id: number, document: 'order' | 'handover' = 'order') =>
    blob(`${BASE}/${id}/${document === 'order' ? 'pdf' : 'handover-pdf'}?disposition=inline`),
  presets: async () => rowsOf<StagePresetSummary>(await apiGet<unknown>(`${BASE}/stage-presets`)),
  preset: (id: number) => apiGet<{ id: number; name: string; stages: FlowStage[] }>(`${BASE}/stage-presets/${id}`),
  presetStages: async (id: number) => rowsOf<FlowStage>(await apiGet<unknown>(`${BASE}/stage-presets/${id}/stages`)),
}
