// Records of the production board, monitoring and order tracking, as the server sends them.

export interface Blocker {
  code: string
  meta?: { names?: string[] }
}

export interface ProductionBoardSummary {
  id: number
  name: string
  color: string
  slug: string
  is_default: boolean
  orders_on_board: number
  stages_count: number
}

export interface CardAssignee {
  id: number
  name?: string
  first_name?: string
  last_name?: string
}

export interface CardTask {
  id: number
  key: string
  status: ProductionStatus
  is_blocked: boolean
  todos_done: number
  todos_total: number
  documents_count: number
  is_running?: boolean
  worked_seconds?: number
}

export interface BoardCard {
  id: number
  order_number: string
  title: string
  status: string
  priority: string
  deadline: string | null
  is_overdue: boolean
  days_overdue: number
  customer_name: string | null
  cover_url: string | null
  can_move: boolean
  current_stage_id: number | null
  assignees: CardAssignee[]
  open_issues_count: number
  current_task: CardTask | null
}

export interface BoardStage {
  id: number
  name: string
  color: string
  is_final: boolean
}

export interface BoardColumn {
  stage: BoardStage
  cards: BoardCard[]
}

export interface BoardData {
  preset: { id: number }
  columns: BoardColumn[]
  summary: { orders: number; overdue: number; blocked: number; open_issues: number }
  can_move_all: boolean
}

export type ProductionStatus = 'pending' | 'in_progress' | 'paused' | 'blocked' | 'rework' | 'done'
export type TrackingAction = 'start' | 'pause' | 'resume' | 'finish'
export type Timeliness = 'on_track' | 'at_risk' | 'delayed'

export interface WorkSession {
  id: number
  user: { id: number; first_name: string; last_name: string } | null
  started_at: string
  ended_at: string | null
  seconds: number
}

export interface StageProgress {
  id: number
  stage_id: number
  name: string
  color: string
  status: ProductionStatus
  sort_order: number
  is_current: boolean
  is_final: boolean
  kind: string
  notes: string | null
  planned_start_date: string | null
  planned_end_date: string | null
  started_at: string | null
  completed_at: string | null
  is_overdue: boolean
  days_overdue: number
  todos: { id: number; label: string; is_done: boolean }[]
  todos_done: number
  todos_total: number
  assignees: { id: number; user_id: number; user: { first_name: string; last_name: string }; role: string | null }[]
  warnings?: string[]
  documents?: { id: number; name: string; original_name: string; url: string; is_image: boolean }[]
  tracking: {
    is_running: boolean
    running_since: string | null
    worked_seconds: number
    elapsed_seconds: number
    paused_seconds: number
    sessions: WorkSession[]
  }
}

export interface Employee {
  id: number
  first_name: string
  last_name: string
}

export type PersonRef = { first_name: string; last_name: string } | null

export interface ProductionIssue {
  id: number
  title: string
  description: string | null
  type: string
  severity: string
  status: string
  stage_name: string | null
  reported_by?: PersonRef
  assigned_to?: PersonRef
}

export const ISSUE_TYPES = ['delay', 'blocker', 'defect', 'material_shortage', 'machine', 'other'] as const
export const SEVERITIES = ['low', 'medium', 'high', 'critical'] as const

export interface OrderProduction {
  order_id: number
  server_time: string
  stages: StageProgress[]
  summary: {
    timeliness: Timeliness
    total_stages: number
    done_stages: number
    overdue_stages: number
    quality_passed: number
    quality_failed: number
    worked_seconds: number
    workers: { id: number; first_name: string; last_name: string; seconds: number }[]
  }
  issues: ProductionIssue[]
}

export interface ProductionComment {
  id: number
  body: string
  user: { name: string } | null
  stage_name: string | null
  stage_color: string | null
  created_at: string
}

export interface ProductionEvent {
  id: number
  action: string
  details: Record<string, string | number | null | undefined>
  order_id: number | null
  order_number: string
  order_title: string
  user_name: string
  created_at: string
}

export interface StageRef {
  name: string
  color: string
}

export interface OrderBrief {
  id: number
  title: string
  order_number: string
  priority?: string
  customer_name?: string
  current_stage: StageRef | null
  progress: number
  days_overdue?: number
  timeliness?: Timeliness
}

export interface ProductionDashboard {
  currency: string
  kpis: {
    active_orders: number
    in_production_orders: number
    overdue_orders: number
    open_issues: number
    high_issues: number
    blocked_orders: number
    unpaid_total: string
    billed_total: string
    paid_total: string
    completed_this_month: number
  }
  presets: { id: number; name: string; color: string }[]
  timeliness: Record<Timeliness, number>
  attention_orders: OrderBrief[]
  by_stage: { stage_id: number; name: string; color: string; count: number }[]
  recent_issues: {
    id: number
    title: string
    severity: string
    order_id: number
    order_number: string
    stage_name: string | null
    type: string
  }[]
  recent_events: ProductionEvent[]
  upcoming_deadlines: (OrderBrief & { deadline: string; days_left: number })[]
  timeline: {
    id: number
    title: string
    order_number: string
    start_date: string | null
    deadline: string | null
    progress: number
    is_overdue: boolean
    days_overdue: number
    days_left: number
    current_stage: StageRef | null
  }[]
  stage_boards: {
    preset_id: number
    preset_name: string
    stages: { stage_id: number; name: string; color: string; count: number; orders: OrderBrief[] }[]
  }[]
}

/** A live event of the production channels. */
export interface ProductionLiveEvent {
  action?: string
  order_id?: number
  title?: string
}
