import { ApiClient, apiDelete, apiGet, apiPost, apiPut, toApiError, type PagedResult } from '@/core/api'
import type {
  Board,
  BoardBody,
  BoardList,
  BoardSection,
  BoardWithSections,
  Member,
  Ticket,
  TicketChange,
  TicketLogEntry,
  TicketSummary,
} from './boards.types'

const BASE = 'companies/boards'
const CARDS = `${BASE}/cards`
type Id = number | string

function upload(url: string, files: File[], fields: Record<string, string>) {
  const form = new FormData()
  for (const [k, v] of Object.entries(fields)) form.append(k, v)
  for (const f of files) form.append('files[]', f)
  return apiPost(url, form)
}

export const boardsProvider = {
  list: () => apiGet<BoardList>(BASE),
  slugSuggestion: (title: string, boardId?: Id) =>
    apiGet<{ slug: string }>(
      `${BASE}/slug-suggestion`,
      new URLSearchParams({ title, ...(boardId ? { board_id: String(boardId) } : {}) }).toString(),
    ),
  create: (body: BoardBody) => apiPost<Board>(`${BASE}/create`, body),
  update: (id: Id, body: BoardBody) => apiPut<Board>(`${BASE}/${id}/update`, body),
  remove: (id: Id) => apiDelete(`${BASE}/${id}`),
  toggleFavorite: (id: Id) => apiPut(`${BASE}/${id}/favorite`, {}),
  resolveKey: (key: string) => apiGet<{ board_id: number; key: string }>(`${BASE}/tickets/${encodeURIComponent(key)}`),
  board: (id: Id) => apiGet<BoardWithSections>(`${BASE}/${id}/sections`),
  members: () => apiGet<{ results: Member[] }>(`${BASE}/assignable-users`),

  addSection: (boardId: Id, body: { title: string; color: string | null }) =>
    apiPost<BoardSection>(`${BASE}/${boardId}/sections`, body),
  editSection: (boardId: Id, sectionId: Id, body: { title: string; color: string | null }) =>
    apiPut<BoardSection>(`${BASE}/${boardId}/sections/${sectionId}`, body),
  reorderSections: (boardId: Id, sectionIds: number[]) =>
    apiPut(`${BASE}/${boardId}/sections/reorder`, { section_ids: sectionIds }),
  deleteSection: (boardId: Id, sectionId: Id, body: { card_action: 'delete' | 'move'; target_section_id?: number }) =>
    apiDelete(`${BASE}/${boardId}/sections/${sectionId}`, body),

  addCard: (sectionId: Id, title: string) =>
    apiPost<TicketSummary>(`${BASE}/sections/${sectionId}/cards/add`, { title }),
  card: (id: Id) => apiGet<Ticket>(`${CARDS}/${id}`),
  updateCard: (id: Id, change: TicketChange) => apiPut(`${CARDS}/${id}/update`, change),
  moveCard: (id: Id, sectionId: number, order: number) =>
    apiPut(`${CARDS}/${id}/move`, { section_id: sectionId, order }),
  deleteCard: (id: Id) => apiDelete(`${CARDS}/${id}/delete`),
  logs: (id: Id, page: number) =>
    apiGet<PagedResult<TicketLogEntry>>(
      `${CARDS}/${id}/logs`,
      new URLSearchParams({ page: String(page), limit: '20' }).toString(),
    ),
  setAssignees: (id: Id, userIds: number[]) => apiPut(`${CARDS}/${id}/assignees`, { user_ids: userIds }),
  setCustomers: (id: Id, customerIds: number[]) => apiPut(`${CARDS}/${id}/customers`, { customer_ids: customerIds }),

  addComment: (id: Id, body: string, files: File[] = []) =>
    files.length
      ? (upload(`${CARDS}/${id}/comments`, files, { body }) as Promise<{ id: number }>)
      : apiPost<{ id: number }>(`${CARDS}/${id}/comments`, { body }),
  uploadMedia: (id: Id, files: File[], collection: 'images' | 'attachments') =>
    upload(`${CARDS}/${id}/media`, files, { collection }),
  deleteMedia: (id: Id, mediaId: Id) => apiDelete(`${CARDS}/${id}/media/${mediaId}`),
  /** A stored file as a blob (the request carries the session). */
  mediaBlob: (url: string) =>
    ApiClient.http.get<Blob>(url, { responseType: 'blob' }).then(
      (r) => r.data,
      (err: unknown) => Promise.reject(toApiError(err)),
    ),
  editComment: (id: Id, commentId: Id, body: string) => apiPut(`${CARDS}/${id}/comments/${commentId}`, { body }),
  deleteComment: (id: Id, commentId: Id) => apiDelete(`${CARDS}/${id}/comments/${commentId}`),
  addChecklist: (id: Id, title: string) => apiPost<{ id: number }>(`${CARDS}/${id}/checklists`, { title }),
  deleteChecklist: (id: Id, checklistId: Id) => apiDelete(`${CARDS}/${id}/checklists/${checklistId}`),
  addItem: (id: Id, checklistId: Id, title: string) =>
    apiPost<{ id: number }>(`${CARDS}/${id}/checklists/${checklistId}/items`, { title }),
  editItem: (id: Id, checklistId: Id, itemId: Id, body: { is_completed?: boolean; title?: string }) =>
    apiPut(`${CARDS}/${id}/checklists/${checklistId}/items/${itemId}`, body),
  deleteItem: (id: Id, checklistId: Id, itemId: Id) =>
    apiDelete(`${CARDS}/${id}/checklists/${checklistId}/items/${itemId}`),
}
