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
import { scanPath } from '@/core/menu/label-scanner'
import type {
  Label,
  LabelBody,
  Labelable,
  LabelableType,
  LabelStatistics,
  PrintFormat,
  ScanResult,
} from './labels.types'

const BASE = 'companies/labels'
const FORMATS = `${BASE}/printer-settings`
type Id = number | string

export const labelsProvider = {
  list: (query: ListQuery) => apiGet<PagedResult<Label>>(BASE, buildListQuery(query)),
  /** The object's active label, if any. */
  activeFor: async (type: LabelableType, id: Id) =>
    rowsOf<Label>(
      await apiGet<unknown>(
        BASE,
        new URLSearchParams({
          labelable_type: type,
          labelable_id: String(id),
          status: 'active',
          limit: '1',
        }).toString(),
      ),
    )[0] ?? null,
  statistics: () => apiGet<LabelStatistics>(`${BASE}/statistics`),
  get: (id: Id) => apiGet<Label>(`${BASE}/${id}`),
  create: (body: LabelBody) => apiPost<{ id: number; label: Label }>(BASE, body),
  update: (id: Id, body: LabelBody) => apiPut<Label>(`${BASE}/${id}`, body),
  generate: (id: Id, body: { printer_setting_id?: number | null; label_format?: string; copies?: number }) =>
    apiPost<Label>(`${BASE}/${id}/generate`, body),
  revoke: (id: Id) => apiPatch(`${BASE}/${id}/revoke`, {}),
  restoreConflict: (id: Id) =>
    apiGet<{ has_conflict: boolean; conflicting_label: { code: string } | null }>(
      `${BASE}/${id}/check-restore-conflict`,
    ),
  restore: (id: Id) => apiPatch(`${BASE}/${id}/restore`, {}),
  searchLabelables: async (search: string, type?: string) =>
    rowsOf<Labelable>(
      await apiGet<unknown>(
        `${BASE}/search-labelables`,
        new URLSearchParams({ search, limit: '30', ...(type ? { type } : {}) }).toString(),
      ),
    ),
  scan: (code: string) => apiGet<ScanResult>(scanPath(code)),
  formats: (query: ListQuery) => apiGet<PagedResult<PrintFormat>>(FORMATS, buildListQuery(query)),
  createFormat: (body: Omit<PrintFormat, 'id'>) => apiPost<PrintFormat>(FORMATS, body),
  updateFormat: (id: Id, body: Omit<PrintFormat, 'id'>) => apiPut<PrintFormat>(`${FORMATS}/${id}`, body),
  removeFormat: (id: Id) => apiDelete(`${FORMATS}/${id}`),
  setDefaultFormat: (id: Id) => apiPost(`${FORMATS}/${id}/set-default`, {}),
}
