import {
  apiDelete,
  apiGet,
  apiPatch,
  apiPost,
  apiPut,
  buildListQuery,
  rowsOf,
  type ListQuery,
  type PagedResult,
} from '@/core/api'
import type { InventoryItem, InventoryMovement, InventorySummary, InventoryType } from './inventory.types'
import type { ItemBody } from './utils/item-form'
import type { MaterialBody } from './utils/material-form'

const ITEMS = 'companies/inventory/items'
const TYPES = 'companies/inventory/types'
type Id = number | string

export const inventoryProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<InventoryItem>>(ITEMS, buildListQuery(query)),
  summary: async () => {
    const answer = await apiGet<{ statistics?: InventorySummary } & Partial<InventorySummary>>(`${ITEMS}/dashboard`)
    return (answer.statistics ?? answer) as InventorySummary
  },
  get: (id: Id) => apiGet<InventoryItem>(`${ITEMS}/${id}`),
  create: (body: ItemBody) => apiPost<{ id: number }>(ITEMS, body),
  update: (id: Id, body: Partial<ItemBody>) => apiPut<InventoryItem>(`${ITEMS}/${id}`, body),
  remove: (id: Id) => apiDelete(`${ITEMS}/${id}`),
  markDamaged: (id: Id) => apiPatch(`${ITEMS}/${id}/damaged`, {}),
  markUsedUp: (id: Id) => apiPatch(`${ITEMS}/${id}/used-up`, {}),
  duplicate: (id: Id) => apiPost<{ id: number }>(`${ITEMS}/${id}/duplicate`, {}),
  movements: async (id: Id) => rowsOf<InventoryMovement>(await apiGet<unknown>(`${ITEMS}/${id}/movements`)),
  addMovement: (id: Id, body: { quantity: number; kind: string; note?: string }) =>
    apiPost<InventoryItem>(`${ITEMS}/${id}/movements`, body),
  types: async () => rowsOf<InventoryType>(await apiGet<unknown>(TYPES, buildListQuery({ page: 1, limit: 50000 }))),
  createType: (body: Partial<InventoryType>) => apiPost<{ id: number }>(TYPES, body),
  updateType: (id: Id, body: Partial<InventoryType>) => apiPut(`${TYPES}/${id}`, body),
  removeType: (id: Id) => apiDelete(`${TYPES}/${id}`),
  reorderTypes: (ids: number[]) => apiPost(`${TYPES}/reorder`, { type_ids: ids }),
  // The older materials catalog screens use the calls of their own form.
  typesPage: (query: ListQuery) => apiGet<PagedResult<InventoryType>>(TYPES, buildListQuery(query)),
  addMaterial: (body: MaterialBody) => apiPost<{ id: number }>(`${ITEMS}/add`, body),
  updateMaterial: (id: Id, body: MaterialBody) => apiPut<InventoryItem>(`${ITEMS}/${id}/update`, body),
  deleteMaterial: (id: Id) => apiDelete(`${ITEMS}/${id}/delete`),
  createMaterialType: (name: string) => apiPost<{ id: number }>(`${TYPES}/create`, { name }),
  updateMaterialType: (id: Id, name: string) => apiPut(`${TYPES}/${id}/update`, { name }),
  deleteMaterialType: (id: Id) => apiDelete(`${TYPES}/${id}/delete`),
}
