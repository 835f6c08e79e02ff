export type ItemKind = 'material' | 'recovery'
export type ItemStatus = 'available' | 'assigned' | 'for_sale' | 'sold' | 'used_up' | 'damaged'
export type ItemCondition = 'new' | 'like_new' | 'good' | 'fair' | 'poor' | 'for_parts'

export interface TypeAttribute {
  key: string
  label?: string
  unit?: string
}

export interface InventoryType {
  id: number
  name: string
  slug: string
  color: string | null
  sort_order: number
  attributes?: TypeAttribute[]
  materials_count?: number
}

export interface InventoryItem {
  id: number
  listing_number: string
  name: string
  kind: ItemKind
  kind_label: string
  status: ItemStatus
  status_label: string
  sku: string | null
  description: string | null
  notes: string | null
  location: string | null
  location_changed_at: string | null
  condition: ItemCondition | null
  condition_label: string | null
  unit: string
  quantity: number
  min_stock_level: number | null
  assigned_quantity: number
  available_quantity: number
  has_active_assignments: boolean
  active_assignments_count: number
  length: number | null
  width: number | null
  height: number | null
  weight: number | null
  volume: number | null
  area: number | null
  estimated_price: number | null
  price_currency: string
  attributes: Record<string, string | number>
  types: Pick<InventoryType, 'id' | 'name' | 'slug' | 'color'>[]
  supplier_id?: number | null
  suppliers?: { id: number; name: string }[]
  photos?: InventoryPhoto[]
  primary_image?: string | null
  is_for_sale: boolean
  label: {
    id: number
    code: string
    label_format: string
    format_label?: string
    status: string
    status_label?: string
  } | null
  created_at: string
  updated_at: string
}

export interface InventoryPhoto {
  id: number
  uuid: string
  name: string
  mime_type: string
  size: number
  url: string
  thumb_url: string
  preview_url: string
}

export interface InventoryMovement {
  id: number
  quantity: number
  balance: number
  kind: string
  reference_type: string | null
  reference_id: number | null
  note: string | null
  created_at: string
  user: { name: string } | null
}

export interface InventorySummary {
  total_items: number
  materials: number
  recoveries: number
  total_estimated_value: number
  value_currency: string
}
