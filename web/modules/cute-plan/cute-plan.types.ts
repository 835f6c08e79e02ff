import type { CutPlanProject, MaterialKind, SheetLayout } from './engine/model'

export interface PlanUser {
  id: number
  name: string
  first_name?: string
  last_name?: string
  avatar_url?: string | null
}

export interface CutPlanRecord {
  id: number
  name: string
  customer_id: number | null
  order_id: number | null
  quote_id: number | null
  part_count: number
  sheet_count: number
  total_cost: number
  waste_percent: number
  primary_material: MaterialKind | null
  primary_sheet_size: string | null
  version: number
  created_at: string
  updated_at: string
  preview_sheet?: unknown
  customer: { id: number; name: string | null; first_name: string | null; last_name: string | null } | null
  order: { id: number; order_number: string | null } | null
  quote: { id: number; name: string | null; reference_number: string | null } | null
  created_by: PlanUser | null
  payload?: unknown
  exported_remnants?: string[]
}

export interface PlanBody {
  customer_id: number | null
  name: string
  order_id: number | null
  part_count: number
  payload: CutPlanProject
  primary_material: string | null
  primary_sheet_size: string | null
  quote_id: number | null
  sheet_count: number
  total_cost: number
  waste_percent: number
  version?: number | null
}

export interface PlanFilters {
  customers: { id: number; name: string }[]
  orders: { id: number; order_number: string }[]
}

export type PreviewSheet = SheetLayout
