export type OrderStatus = 'active' | 'awaiting_advance' | 'on_hold' | 'completed' | 'cancelled'
export type OrderPriority = 'urgent' | 'high' | 'normal' | 'low'
export type PaymentStatus = 'unpaid' | 'partially_paid' | 'paid' | 'overpaid' | 'refunded'
export type PaymentType = 'payment' | 'advance' | 'refund'

export interface StageRef {
  id: number
  name: string
  position?: number
  color?: string
}

export interface FlowStage {
  id: number
  name: string
  color: string
  sort_order: number
  is_final: boolean
  is_cancelled: boolean
  is_default?: boolean
}

export interface OrderRow {
  id: number
  title: string
  order_number: string
  status: string
  priority: string
  payment_status: string
  current_stage: StageRef | null
  stage_count: number
  stage_preset_id: number | null
  customer: { id: number; name: string } | null
  snapshot_customer_name: string | null
  snapshot_customer_first_name: string | null
  snapshot_customer_last_name: string | null
  deadline: string | null
  completed_at_date: string | null
  final_total: string
  currency: string
  created_at: string
}

export interface OrderItem {
  id: number
  name: string
  description: string | null
  quantity: string
  unit: string | null
  unit_price: string
  vat_rate: string
  discount_percent: string | null
  inventory_item_id: number | null
  line_total_net: string
  line_total_gross: string
}

export interface AdditionalCost {
  id: number
  name: string
  description: string | null
  amount: string
  vat_rate: string
  vat_amount: string
  total_gross: string
}

export interface StageHistoryEntry {
  id: number
  created_at: string
  from_stage: { id: number | null; name: string } | null
  to_stage: { id: number | null; name: string } | null
  changed_by: { first_name: string; last_name: string } | null
}

export interface OrderAttachment {
  id: number
  name: string
  original_name: string
  size: number
  url: string
  thumb_url: string | null
  stage_progress_id: number | null
}

export interface OrderAssignee {
  id: number
  user_id: number
  user?: { first_name: string; last_name: string }
  role: string | null
}

export interface OrderPayment {
  id: number
  type: PaymentType
  amount: string
  payment_method: string | null
  paid_at: string
  reference: string | null
}

export interface Order extends OrderRow {
  status_label: string
  priority_label: string
  payment_method: string | null
  description: string | null
  internal_notes: string | null
  customer_notes: string | null
  start_date: string | null
  discount_percent: string | null
  net_total: string
  vat_total: string
  paid_amount: string
  remaining_amount: string
  advance_amount: string
  required_advance_amount: string
  snapshot_customer_email: string | null
  snapshot_customer_phone: string | null
  snapshot_customer_address: string | null
  stage_preset: { id: number; name: string; color: string } | null
  available_stages: FlowStage[]
  stage_history: StageHistoryEntry[]
  items: OrderItem[]
  additional_costs: AdditionalCost[]
  payments: OrderPayment[]
  files: OrderAttachment[]
  images: OrderAttachment[]
  creator: { first_name: string; last_name: string } | null
  assignees: OrderAssignee[]
  quote: { id: number; reference_number: string | null } | null
  contract: { id: number; contract_number: string } | null
  needs_requote: boolean
  stage_entered_at: string | null
}

export interface StagePresetSummary {
  id: number
  name: string
  is_default: boolean
  color?: string
  stages?: FlowStage[]
}
