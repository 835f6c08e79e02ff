import { apiDelete, apiGet, apiPatch, apiPost, apiPut } from '@/core/api'
import type {
  BoardCard,
  BoardData,
  Employee,
  ProductionComment,
  OrderProduction,
  ProductionBoardSummary,
  ProductionDashboard,
  ProductionEvent,
  TrackingAction,
} from './production.types'

const BASE = 'companies/orders'

export interface MoveRequest {
  order_id: number
  stage_id: number
  position: number
  force?: boolean
  complete_current?: boolean
}

export const productionProvider = {
  boards: () => apiGet<{ results: ProductionBoardSummary[] }>(`${BASE}/production-boards`).then((r) => r.results),
  board: (presetId: number) => apiGet<BoardData>(`${BASE}/production-board/${presetId}`),
  move: (presetId: number, body: MoveRequest) =>
    apiPut<{ card: BoardCard }>(`${BASE}/production-board/${presetId}/move`, {
      force: false,
      complete_current: false,
      ...body,
    }),
  dashboard: (preset: number | null) =>
    apiGet<ProductionDashboard>(`${BASE}/production-dashboard`, preset ? `preset=${preset}` : undefined),
  production: (orderId: number) => apiGet<OrderProduction>(`${BASE}/${orderId}/production`),
  track: (orderId: number, progressId: number, action: TrackingAction, force = false) =>
    apiPatch<OrderProduction>(
      `${BASE}/${orderId}/production/stages/${progressId}`,
      force ? { action, force } : { action },
    ),
  addTodo: (orderId: number, progressId: number, label: string) =>
    apiPost<OrderProduction>(`${BASE}/${orderId}/production/stages/${progressId}/todos`, { label }),
  toggleTodo: (orderId: number, progressId: number, todoId: number, isDone: boolean) =>
    apiPatch<OrderProduction>(`${BASE}/${orderId}/production/stages/${progressId}/todos/${todoId}`, {
      is_done: isDone,
    }),
  deleteTodo: (orderId: number, progressId: number, todoId: number) =>
    apiDelete<void>(`${BASE}/${orderId}/production/stages/${progressId}/todos/${todoId}`),
  /** Finishes a stage (the service checks its blockers; `force` only on a second attempt). */
  finishStage: (orderId: number, progressId: number, force = false) =>
    apiPatch<OrderProduction>(
      `${BASE}/${orderId}/production/stages/${progressId}`,
      force ? { status: 'done', force: true } : { status: 'done' },
    ),
  addStageAssignee: (orderId: number, progressId: number, body: { user_id: number; role?: string; notes?: string }) =>
    apiPost<unknown>(`${BASE}/${orderId}/production/stages/${progressId}/assignees`, body),
  addQualityCheck: (orderId: number, progressId: number, body: Record<string, unknown>) =>
    apiPost<unknown>(`${BASE}/${orderId}/production/stages/${progressId}/quality-checks`, body),
  addIssue: (orderId: number, body: Record<string, unknown>) =>
    apiPost<unknown>(`${BASE}/${orderId}/production/issues`, body),
  resolveIssue: (orderId: number, issueId: number) =>
    apiPost<unknown>(`${BASE}/${orderId}/production/issues/${issueId}/resolve`, {}),
  assignableUsers: async () => {
    const answer = await apiGet<unknown>(`${BASE}/assignable-users`)
    const rows = (Array.isArray(answer) ? answer : ((answer as { results?: unknown[] }).results ?? [])) as Employee[]
    const seen = new Set<number>()
    return rows
      .filter((u) => !seen.has(u.id) && seen.add(u.id))
      .map((u) => ({ id: u.id, first_name: u.first_name, last_name: u.last_name }))
  },
  comments: (orderId: number) =>
    apiGet<{ results: ProductionComment[] }>(`${BASE}/${orderId}/production/comments`).then((r) => r.results),
  /** Answers the whole comment list, the new one included. */
  addComment: (orderId: number, body: string) =>
    apiPost<{ results: ProductionComment[] }>(`${BASE}/${orderId}/production/comments`, { body }).then(
      (r) => r.results,
    ),
  events: (orderId: number) =>
    apiGet<{ results: ProductionEvent[] }>(`${BASE}/${orderId}/production/events`).then((r) => r.results),
}
