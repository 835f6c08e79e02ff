import {
  ApiClient,
  apiDelete,
  apiGet,
  apiPut,
  apiPatch,
  apiPost,
  buildListQuery,
  toApiError,
  type ListQuery,
  type PagedResult,
} from '@/core/api'
import type {
  AssignableUser,
  HandoffBody,
  Quote,
  QuoteStatus,
  QuoteSummary,
  QuoteVersion,
  StagePreset,
} from './quotes.types'

const BASE = 'companies/quotes'

/** A file the API serves to signed-in members only, as a blob. */
function blob(url: string): Promise<Blob> {
  return ApiClient.http.get<Blob>(url, { responseType: 'blob' }).then(
    (r) => r.data,
    (err: unknown) => Promise.reject(toApiError(err)),
  )
}

export interface BoardQuery {
  dateFrom?: string
  dateTo?: string
  search?: string
  hideExpired: boolean
}

/** The board's query string: dates, the encoded search, the expiry switch, always 999 rows. */
export function boardQueryString(q: BoardQuery): string {
  const parts: string[] = []
  if (q.dateFrom) parts.push(`date_from=${q.dateFrom}`)
  if (q.dateTo) parts.push(`date_to=${q.dateTo}`)
  if (q.search) parts.push(`search=${encodeURIComponent(q.search)}`)
  if (q.hideExpired) parts.push('hide_expired=true')
  parts.push('limit=999')
  return parts.join('&')
}

export const quotesProvider = {
  list: (q: ListQuery, archived: boolean) => {
    const query = buildListQuery(q)
    return apiGet<PagedResult<QuoteSummary>>(BASE, archived ? `${query}&archived=1` : query)
  },
  board: (q: BoardQuery) => apiGet<PagedResult<QuoteSummary>>(BASE, boardQueryString(q)),
  get: (id: number) => apiGet<Quote>(`${BASE}/${id}`),
  version: (id: number) => apiGet<QuoteVersion>(`${BASE}/versions/${id}`),
  quickUpdate: (id: number, body: { status: QuoteStatus } | { is_archived: true }) =>
    apiPost(`${BASE}/${id}/quick-update/`, body),
  versionStatus: (versionId: number, status: QuoteStatus) =>
    apiPatch(`${BASE}/versions/${versionId}/status`, { status }),
  activeVersion: (id: number, versionId: number) => apiPatch(`${BASE}/${id}/active-version`, { version_id: versionId }),
  reopen: (versionId: number) => apiPost<{ status: QuoteStatus }>(`/${BASE}/versions/${versionId}/reopen`),
  send: (versionId: number, email: string, message: string) =>
    apiPost<QuoteVersion>(`/${BASE}/versions/${versionId}/send`, { email, message }),
  pdf: (versionId: number) =>
    ApiClient.http.get<Blob>(`${BASE}/versions/${versionId}/pdf?disposition=inline`, { responseType: 'blob' }).then(
      (r) => r.data,
      (err: unknown) => Promise.reject(toApiError(err)),
    ),
  saveVersion: (body: Record<string, unknown>) => apiPost<QuoteVersion>(`${BASE}/versions/create`, body),
  handoff: (body: HandoffBody, key: string) =>
    ApiClient.http
      .post<{ id: number; order_number: string }>('companies/orders/from-quote', body, {
        headers: { 'Idempotency-Key': key },
      })
      .then(
        (r) => r.data,
        (err: unknown) => Promise.reject(toApiError(err)),
      ),
  stagePresets: () => apiGet<{ results: StagePreset[] }>('companies/orders/stage-presets'),
  assignableUsers: () => apiGet<AssignableUser[] | { results: AssignableUser[] }>('companies/orders/assignable-users'),
  settings: () => apiGet<Record<string, unknown>>('companies/settings'),
  /** Files reach the server through the temporary upload and are attached by uuid. */
  attachFiles: (id: number, uploads: string[], collection: 'quote_files' | 'quote_images') =>
    apiPost<Quote>(`${BASE}/${id}/files`, { uploads, collection }),
  deleteFile: (id: number, fileId: number) => apiDelete(`${BASE}/${id}/files/${fileId}`),
  /** A file, the logo or any other API path the quote answers with. */
  blob,
  saveNotes: (id: number, notes: string) => apiPut<{ notes: string | null }>(`${BASE}/${id}/notes`, { notes }),
}
