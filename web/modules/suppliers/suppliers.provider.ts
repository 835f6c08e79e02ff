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
import type { InventoryOption, LinkInvitation, Supplier, SupplierItemLink } from './suppliers.types'

const BASE = 'companies/suppliers'
type Id = number | string

export const suppliersProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<Supplier>>(BASE, buildListQuery(query)),
  active: () =>
    apiGet<PagedResult<Supplier>>(BASE, buildListQuery({ page: 1, limit: 100, filters: { status: ['active'] } })),
  searchActive: (text: string) =>
    apiGet<PagedResult<Supplier>>(
      BASE,
      `${buildListQuery({ page: 1, limit: 20, filters: { status: ['active'] } })}&search=${encodeURIComponent(text)}`,
    ),
  get: (id: Id) => apiGet<Supplier>(`${BASE}/${id}`),
  create: (body: Record<string, unknown>) => apiPost<Supplier>(BASE, body),
  update: (id: Id, body: Record<string, unknown>) => apiPut<Supplier>(`${BASE}/${id}`, body),
  remove: (id: Id) => apiDelete(`${BASE}/${id}`),
  linkItems: (id: Id, items: Record<string, unknown>[]) => apiPost(`${BASE}/${id}/link-items`, { items }),
  unlinkItem: (id: Id, itemId: Id) => apiDelete(`${BASE}/${id}/unlink-items/${itemId}`),
  updateLink: (id: Id, itemId: Id, body: Record<string, unknown>) =>
    apiPut<SupplierItemLink>(`${BASE}/${id}/item-link/${itemId}`, body),
  unlinkAccount: (id: Id) => apiDelete(`${BASE}/${id}/link`),
  inventoryItems: (search: string, limit = 15) =>
    apiGet<{ results: InventoryOption[] }>(
      `${BASE}/inventory-items`,
      new URLSearchParams({ search, limit: String(limit) }).toString(),
    ),
  invitations: (query: ListQuery) =>
    apiGet<PagedResult<LinkInvitation>>(`${BASE}/link-invitations`, buildListQuery(query)),
  invite: (id: Id, body: { email?: string; message?: string }) =>
    apiPost<LinkInvitation>(`${BASE}/${id}/link-invitations`, body),
  resolveInvitation: (code: string) =>
    apiPost<LinkInvitation>(`${BASE}/link-invitations/resolve`, { token_or_code: code }),
  acceptInvitation: (body: { token_or_code: string; supplier_id?: number; create_from_company?: boolean }) =>
    apiPost<{ success: boolean; initiated_by: string }>(`${BASE}/link-invitations/accept`, body),
  rejectInvitation: (code: string) => apiPost(`${BASE}/link-invitations/reject`, { token_or_code: code }),
  cancelInvitation: (id: Id) => apiPatch(`${BASE}/link-invitations/${id}/cancel`, {}),
  resendInvitation: (id: Id) => apiPatch(`${BASE}/link-invitations/${id}/resend`, {}),
}
