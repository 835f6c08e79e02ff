// The texts of rental periods, built from the arithmetic of rental-time.
import { trans, transCount } from '@/core/i18n'
import type { ReservationStatus } from '../renting.types'
import { durationParts, rentalDay, timeLeft } from './rental-time'

/** "2 days 1 h", "1 day", "5 h". */
export function durationText(start: string, end: string): string {
  const { days, hours, total } = durationParts(start, end)
  if (days === 0) return trans('renting.duration.hours', { count: total })
  const d = transCount('renting.duration.days', days)
  return hours > 0 ? `${d} ${trans('renting.duration.hours', { count: hours })}` : d
}

/** The list's period text, with the day of a rental under way. */
export function periodText(status: ReservationStatus, start: string, end: string, now: Date): string {
  const base = durationText(start, end)
  if (status !== 'in_progress') return base
  const { current, total } = rentalDay(start, end, now)
  return `${base} · ${trans('renting.duration.day-of', { current, total })}`
}

export function timeLeftText(status: ReservationStatus, end: string, now: Date): string {
  const left = timeLeft(status, end, now)
  if (left.kind === 'closed') return trans('renting.rental.time-left.closed')
  if (left.kind === 'passed') return trans('renting.rental.time-left.passed')
  if (left.days > 0)
    return trans('renting.rental.time-left.days', {
      days: transCount('renting.duration.days', left.days),
      hours: left.hours,
    })
  return trans('renting.rental.time-left.hours', { hours: left.totalHours })
}
