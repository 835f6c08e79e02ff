import { apiDelete, apiGet, apiPatch, apiPost, apiPut, buildListQuery, type ListQuery, type PagedResult } from '@/core/api';
import type { AddressSuggestion, Customer, CustomerBody, CustomerUsage, RegistryCompany } from './customers.types';
import type { RegistryNumber } from './utils/registry-numbers';
import type { AddressQueryParams } from './composables/use-address-autocomplete';

const BASE = 'companies/customers';

/** Rows of a quick-search answer: `results`, `data` or a bare array. */
export function rowsOf<T>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[];
  if (answer && typeof answer === 'object') {
    const a = answer as { results?: unknown; data?: unknown };
    if (Array.isArray(a.results)) return a.results as T[];
    if (Array.isArray(a.data)) return a.data as T[];
  }
  return [];
}

export const customersProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<Customer>>(BASE, buildListQuery(query)),

  quickSearch: async (text: string) => {
    const query = new URLSearchParams({ search: text, limit: '10' }).toString();
    return rowsOf<Customer>(await apiGet<unknown>(BASE, query));
  },

  get: (id: number | string) => apiGet<Customer>(`${BASE}/${id}`),
  usage: (id: number | string) => apiGet<CustomerUsage>(`${BASE}/${id}/usage`),
  create: (body: CustomerBody) => apiPost<Customer>(BASE, body),
  update: (id: number | string, body: CustomerBody) => apiPatch<Customer>(`${BASE}/${id}/update`, body),
  saveNotes: (id: number | string, notes: string | null) => apiPut(`${BASE}/${id}/notes/update`, { notes }),
  remove: (id: number | string, force: boolean) => apiDelete(`${BASE}/${id}/delete${force ? '?force=1' : ''}`),
  quotes: (id: number | string, query: ListQuery = { page: 1, limit: 10 }) =>
    apiGet<PagedResult<Record<string, unknown>>>(`${BASE}/${id}/quotes`, buildListQuery(query)),
  contracts: (id: number | string, query: ListQuery = { page: 1, limit: 10 }) =>
    apiGet<PagedResult<Record<string, unknown>>>(`${BASE}/${id}/contracts`, buildListQuery(query)),
  /** First rows of another module's list (orders, rentals, sales) for one customer. */
  linkedList: (path: string, customerId: number | string) =>
    apiGet<PagedResult<Record<string, unknown>>>(path, buildListQuery({ page: 1, limit: 10, filters: { customer_id: [String(customerId)] } })),
};

export const registryProvider = {
  company: (n: RegistryNumber) =>
    apiGet<RegistryCompany>('registry/company', new URLSearchParams({ [n.kind]: n.digits }).toString()),
  addresses: async (p: AddressQueryParams) => {
    const params = new URLSearchParams({ query: p.query });
    if (p.country) params.set('country', p.country);
    if (p.language) params.set('language', p.language);
    return rowsOf<AddressSuggestion>(await apiGet<unknown>('address/autocomplete', params.toString()));
  },
};
