import { apiDelete, apiGet, apiPatch, apiPost, apiPut } from '@/core/api'
import type {
  BoardCard,
  BoardData,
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
  events: (orderId: number) =>
    apiGet<{ results: ProductionEvent[] }>(`${BASE}/${orderId}/production/events`).then((r) => r.results),
}
