export type SupplierStatus = 'active' | 'inactive' | 'archived'

export interface SupplierContact {
  name: string | null
  position: string | null
  email: string | null
  phone: string | null
}

export interface SupplierReliability {
  sent_orders: number
  average_delivery_days: number | null
  on_time_rate: number | null
  rejection_rate: number | null
}

export interface SupplierItemLink {
  inventory_item_id: number
  item_name: string | null
  current_stock: number | null
  min_stock_level: number
  reorder_quantity: number
  unit_cost: number | null
  supplier_sku: string | null
  lead_time_days: number | null
  priority: number | null
  declared_stock: number | null
}

export interface Supplier {
  id: number
  name: string
  vat_id: string | null
  status: SupplierStatus
  email: string | null
  contact_person: string | null
  phone_code: string
  phone: string | null
  address: string | null
  postal_code: string | null
  city: string | null
  country: string | null
  contacts: SupplierContact[]
  notes: string | null
  internal_notes: string | null
  linked_company: { id: number; name: string } | null
  is_linked: boolean
  products_count: number
  orders_count: number
  created_at: string
  reliability?: SupplierReliability
  items?: SupplierItemLink[]
}

export type OrderStatus =
  'draft' | 'pending_approval' | 'sent' | 'confirmed' | 'partially_received' | 'received' | 'cancelled' | 'rejected'

export type SubstituteStatus = 'proposed' | 'accepted' | 'rejected'

export interface OrderItem {
  id: number
  inventory_item_id: number | null
  item_name: string
  supplier_sku: string | null
  quantity_ordered: number
  quantity_received: number
  quantity_returned: number
  remaining_quantity: number
  is_fully_received: boolean
  unit_cost: number | null
  total_cost: number | null
  price_confirmed: boolean
  substitute_status: SubstituteStatus | null
  substitute_name: string | null
  substitute_sku: string | null
  substitute_unit_cost: number | null
  substitute_note: string | null
  original_item_name: string | null
}

export interface StatusHistoryEntry {
  id: number
  from_status: OrderStatus | null
  to_status: OrderStatus
  changed_by: { name: string } | null
  changed_by_type: string
  notes: string | null
  created_at: string
}

export interface RestockingOrder {
  id: number
  order_number: string
  status: OrderStatus
  supplier: { id: number | null; name: string; email: string | null; phone_code: string; phone: string | null }
  items: OrderItem[]
  notes: string | null
  internal_notes: string | null
  supplier_notes: string | null
  expected_delivery_at: string | null
  created_at: string
  sent_at: string | null
  confirmed_at: string | null
  received_at: string | null
  cancelled_at: string | null
  rejected_at: string | null
  created_by: { name: string } | null
  approved_by: { name: string } | null
  total_estimated_cost: number
  total_confirmed_cost: number | null
  generation_reason: string | null
  status_history: StatusHistoryEntry[]
  send_defaults: { email: string | null; subject: string }
  is_editable: boolean
  can_be_sent: boolean
  can_be_received: boolean
  can_be_cancelled: boolean
}

export interface OrderListRow {
  id: number
  order_number: string
  status: OrderStatus
  supplier: { id: number | null; name: string }
  items_count: number
  total_estimated_cost: number
  total_confirmed_cost: number | null
  sent_at: string | null
  received_at: string | null
  created_at: string
  created_by: { name: string } | null
}

export interface OfferSupplier {
  id: number
  name: string
  priority: number | null
  unit_cost: number | null
  declared_stock: number | null
  suggested_quantity: number
  is_cheapest: boolean
}

export interface LowStockItem {
  inventory_item_id: number
  name: string
  listing_number: string
  kind: string
  quantity: number
  min_stock_level: number
  deficit: number
  forecast_days: number | null
  is_critical: boolean
  types: string[]
  suppliers: OfferSupplier[]
}

export interface RestockingEvent {
  id: number
  type: string
  order: { id: number; order_number: string } | null
  supplier: { id: number; name: string } | null
  created_at: string
}

export interface LowStockAnswer {
  metrics: { total_low_stock: number; critical: number; with_supplier: number; without_supplier: number }
  items: LowStockItem[]
  recent_events: RestockingEvent[]
}

export interface PreviewItem {
  inventory_item_id: number
  name: string
  listing_number: string
  quantity: number
  min_stock_level: number
  deficit: number
  suggested_supplier_id: number
  suggested_quantity: number
  source: { suppliers: OfferSupplier[] }
}

export interface OpenDraft {
  supplier_id: number
  order_id: number
  order_number: string
  inventory_item_ids: number[]
}

export interface PreviewAnswer {
  items: PreviewItem[]
  open_drafts: OpenDraft[]
  items_without_supplier: { inventory_item_id: number; name: string }[]
}

export interface GenerateAnswer {
  orders_created: number
  orders_updated: number
  orders_unchanged: number
}

export interface LinkInvitation {
  id: number
  code: string | null
  email: string | null
  message: string | null
  status: 'pending' | 'accepted' | 'rejected' | 'cancelled' | 'expired'
  initiated_by: 'client' | 'supplier'
  subject: string | null
  supplier: { id: number; name: string } | null
  company: { id: number; name: string }
  created_at: string
  expires_at: string
}

export interface InventoryOption {
  id: number
  name: string
  quantity: number
}

export interface Statistics {
  spend: { total: number; orders: number; average: number }
  spend_by_month: { month: string; total: number }[]
  orders_by_status: Partial<Record<OrderStatus, number>>
  spend_by_supplier: { supplier_id: number | null; name: string; orders: number; total: number }[]
  delivery_timeliness: { on_time: number; delayed: number }
  most_consumed: { inventory_item_id: number; name: string; quantity: number }[]
  least_consumed: { inventory_item_id: number; name: string; quantity: number }[]
  items_to_reorder: {
    inventory_item_id: number
    name: string
    quantity: number
    min_stock_level: number
    deficit: number
  }[]
  consumption: { inventory_item_id: number; name: string; quantity: number }[]
}
