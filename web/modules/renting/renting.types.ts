export type EquipmentStatus = 'active' | 'inactive' | 'maintenance' | 'for_sale' | 'sold'
export type ReservationStatus =
  'pending' | 'confirmed' | 'in_progress' | 'completed' | 'cancelled' | 'rejected' | 'no_show'
export type UsageStatus = 'scheduled' | 'in_progress' | 'completed' | 'cancelled'
export type SaleStatus = 'listed' | 'sold' | 'withdrawn'

export interface NamedRef {
  id?: number
  name: string
}

export interface MachineStats {
  total_reservations: number
  total_revenue: string | null
  current_rentals: number
  upcoming_rentals: number
  active_rentals: number
  pending_reservations: number
  upcoming_internal_usages: number
}

export interface UpcomingUsage {
  id: number
  title: string
  usage_date: string
  start_time: string
  end_time: string
  quantity: number
  status: UsageStatus
  assigned_by: NamedRef | null
}

export interface MachineCategory {
  id: number
  name: string
  color: string
}

/** A stored photo or document of a machine or of its sale listing. */
export interface StoredFile {
  id: number
  name: string
  size: number
  content_type: string
  url: string
  thumb_url?: string
}

/** Files in a write: stored ones by id, new temporary uploads by uuid. */
export type FileRef = { id: number } | { uuid: string }

export interface MachineWrite {
  name: string
  quantity_available: number
  images: FileRef[]
  documents: FileRef[]
  category_ids: number[]
}

export interface Machine {
  id: number
  name: string
  description: string | null
  categories: MachineCategory[]
  quantity_available: number
  status: EquipmentStatus
  image_url: string | null
  thumb_url: string | null
  images: StoredFile[]
  documents: StoredFile[]
  label: { id: number; code: string; status: string } | null
  owner: NamedRef | null
  is_available_for_rent: boolean
  price_per_hour: string | null
  price_per_day: string | null
  price_per_hour_converted: string | null
  price_per_day_converted: string | null
  price_currency: string
  deposit_amount: string | null
  min_rental_hours: number | null
  max_rental_days: number | null
  requires_manual_confirmation: boolean
  is_for_sale: boolean
  is_currently_in_internal_use: boolean
  upcoming_internal_usages: UpcomingUsage[]
  stats: MachineStats
  sale: { status: SaleStatus; sale_price: string; sale_currency: string } | null
}

export interface Slot {
  day_of_week: number
  start_time: string
  end_time: string
  is_active: boolean
}

export interface Billing {
  currency: string
  hourly_rate: string | null
  daily_rate: string | null
  hours?: number
  days: number
  quantity: number
  base_price: string
  discount_amount: string
  final_price: string
  deposit_amount: string
  deposit_paid: boolean
}

export interface StatusHistoryEntry {
  id: number
  old_status: ReservationStatus | null
  new_status: ReservationStatus
  notes: string | null
  created_at: string
}

export interface Reservation {
  id: number
  reservation_number: string
  status: ReservationStatus
  equipment: { id: number; name: string; image_url: string | null; status: EquipmentStatus; is_for_sale: boolean }
  customer: NamedRef | null
  customer_name: string
  customer_email: string | null
  customer_phone: string | null
  quantity: number
  rental_start: string
  rental_end: string
  final_price: string
  final_price_converted: string | null
  price_currency: string
  company_notes: string | null
  customer_notes: string | null
  cancellation_reason: string | null
  created_at: string
  status_history?: StatusHistoryEntry[]
  billing?: Billing
}

export interface NewReservation {
  equipment_id: number
  customer_name: string
  customer_id?: number
  rental_start: string
  rental_end: string
  quantity: number
  customer_notes?: string
}

export interface CalendarEvent {
  id: number
  type: 'reservation' | 'internal_usage'
  title: string
  start: string
  end: string
  color: string
  status: string
  reservation_number?: string
  equipment?: string
  equipment_id?: number
  customer_name?: string
  quantity?: number
  final_price?: string
  price_currency?: string
  assigned_by?: string | null
}

export interface InternalUsage {
  id: number
  title: string
  description: string | null
  notes: string | null
  usage_date: string
  start_time: string
  end_time: string
  quantity: number
  status: UsageStatus
  equipment: NamedRef | null
  assigned_by: NamedRef | null
  created_at: string
  updated_at: string
}

export interface UsageWindowBody {
  usage_date: string
  start_time: string
  end_time: string
  quantity: number
}

export interface ConflictCheck {
  is_available: boolean
  has_conflicts: boolean
  available_quantity: number
  requested_quantity: number
  conflicting_reservations: {
    id: number
    reservation_number: string
    customer_name: string
    rental_start: string
    rental_end: string
    quantity: number
  }[]
  conflicting_internal_usages: {
    id: number
    title: string
    usage_date: string
    start_time: string
    end_time: string
    quantity: number
  }[]
}

export interface SaleListing {
  id: number
  status: SaleStatus
  sale_price: string
  sale_currency: string
  sale_description: string | null
  sale_images: StoredFile[]
  sale_documents: StoredFile[]
  listed_at: string
  listed_by: NamedRef | null
  sold_price: string | null
  sold_currency: string | null
  sold_at: string | null
  sold_to_customer: { name: string } | null
  notes: string | null
  equipment: { id: number; name: string; status: EquipmentStatus; image_url: string | null }
}

export interface OfferBody {
  deposit_amount: string | null
  is_available_for_rent?: boolean
  max_rental_days: number | null
  min_rental_hours: number | null
  price_currency: string
  price_per_day: string | null
  price_per_hour: string
  requires_manual_confirmation: boolean
}
