import type { EquipmentStatus, ReservationStatus, SaleStatus, UsageStatus } from '../renting.types'

export type Tone = 'success' | 'secondary' | 'warning' | 'danger' | 'primary' | 'info'

export const RESERVATION_STATUSES: ReservationStatus[] = [
  'pending',
  'confirmed',
  'in_progress',
  'completed',
  'cancelled',
  'rejected',
  'no_show',
]

export const RESERVATION_TONE: Record<ReservationStatus, Tone> = {
  pending: 'warning',
  confirmed: 'success',
  in_progress: 'primary',
  completed: 'secondary',
  cancelled: 'danger',
  rejected: 'danger',
  no_show: 'warning',
}

export const EQUIPMENT_TONE: Record<EquipmentStatus, Tone> = {
  active: 'success',
  inactive: 'secondary',
  maintenance: 'warning',
  for_sale: 'warning',
  sold: 'danger',
}

export const USAGE_TONE: Record<UsageStatus, Tone> = {
  scheduled: 'info',
  in_progress: 'primary',
  completed: 'success',
  cancelled: 'danger',
}

export const SALE_TONE: Record<SaleStatus, Tone> = { listed: 'success', sold: 'secondary', withdrawn: 'danger' }

/** The main step of a reservation in each status, and what it moves to. */
export const NEXT_STEP: Partial<Record<ReservationStatus, ReservationStatus>> = {
  pending: 'confirmed',
  confirmed: 'in_progress',
  in_progress: 'completed',
}

/** The stage a revert goes back to. */
export const PREVIOUS_STAGE: Partial<Record<ReservationStatus, ReservationStatus>> = {
  confirmed: 'pending',
  in_progress: 'confirmed',
  no_show: 'confirmed',
  completed: 'in_progress',
}

export const CALENDAR_LEGEND = [
  { key: 'pending', colour: '#FFA500' },
  { key: 'confirmed', colour: '#4CAF50' },
  { key: 'in_progress', colour: '#2196F3' },
  { key: 'internal_usage', colour: '#FF5722' },
] as const
