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
import type { Customer, CustomerBody, CustomerUsage } from './customers.types'

const BASE = 'companies/customers'
type Id = number | string
type Rows = PagedResult<Record<string, unknown>>

export const customersProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<Customer>>(BASE, buildListQuery(query)),
  /** Up to 10 customers matching a text (the answer may be `results`, `data` or a bare array). */
  quickSearch: async (text: string) =>
    rowsOf<Customer>(await apiGet<unknown>(BASE, new URLSearchParams({ search: text, limit: '10' }).toString())),
  get: (id: Id) => apiGet<Customer>(`${BASE}/${id}`),
  usage: (id: Id) => apiGet<CustomerUsage>(`${BASE}/${id}/usage`),
  create: (body: CustomerBody) => apiPost<Customer>(BASE, body),
  update: (id: Id, body: CustomerBody) => apiPatch<Customer>(`${BASE}/${id}/update`, body),
  saveNotes: (id: Id, notes: string | null) => apiPut(`${BASE}/${id}/notes/update`, { notes }),
  remove: (id: Id, force: boolean) => apiDelete(`${BASE}/${id}/delete${force ? '?force=1' : ''}`),
  quotes: (id: Id) => apiGet<Rows>(`${BASE}/${id}/quotes`, buildListQuery({ page: 1, limit: 10 })),
  contracts: (id: Id) => apiGet<Rows>(`${BASE}/${id}/contracts`, buildListQuery({ page: 1, limit: 10 })),
  /** First rows of another module's list (orders, rentals, sales) for one customer. */
  linkedList: (path: string, customerId: Id) =>
    apiGet<Rows>(path, buildListQuery({ page: 1, limit: 10, filters: { customer_id: [String(customerId)] } })),
}
