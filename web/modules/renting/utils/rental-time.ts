// Time arithmetic of rentals as the screens show it. Instants are ISO strings (UTC);
// everything shown is local time.
import type { ReservationStatus } from '../renting.types'

const HOUR = 3_600_000
const DAY = 86_400_000

const ms = (value: string | Date) => (value instanceof Date ? value.getTime() : new Date(value).getTime())

/** Whole hours between two instants, rounded to the nearest, never negative. */
export function durationHours(start: string | Date, end: string | Date): number {
  return Math.max(0, Math.round((ms(end) - ms(start)) / HOUR))
}

/** Days and remaining hours of a duration: 49 h is 2 days 1 hour; below a day, days is 0. */
export function durationParts(
  start: string | Date,
  end: string | Date,
): { days: number; hours: number; total: number } {
  const total = durationHours(start, end)
  return { days: Math.floor(total / 24), hours: total % 24, total }
}

/** Day `current` of `total` of a rental that is under way. */
export function rentalDay(start: string | Date, end: string | Date, now: Date): { current: number; total: number } {
  const h = durationHours(start, end)
  const total = Math.max(1, Math.ceil(h / 24))
  const current = Math.min(total, Math.max(1, Math.ceil((now.getTime() - ms(start)) / DAY)))
  return { current, total }
}

/** Elapsed share of the rental in whole percent, 0…100 (100 when it has no length). */
export function progressPercent(start: string | Date, end: string | Date, now: Date): number {
  const s = ms(start)
  const e = ms(end)
  if (e <= s) return 100
  return Math.min(100, Math.max(0, Math.round(((now.getTime() - s) / (e - s)) * 100)))
}

const CLOSED: ReservationStatus[] = ['cancelled', 'completed', 'rejected']

export type TimeLeft =
  { kind: 'closed' } | { kind: 'passed' } | { kind: 'left'; days: number; hours: number; totalHours: number }

export function timeLeft(status: ReservationStatus, end: string | Date, now: Date): TimeLeft {
  if (CLOSED.includes(status)) return { kind: 'closed' }
  const left = ms(end) - now.getTime()
  if (left <= 0) return { kind: 'passed' }
  const totalHours = Math.floor(left / HOUR)
  return { kind: 'left', days: Math.floor(totalHours / 24), hours: totalHours % 24, totalHours }
}

/** Danger when the end passed on a booking still open; warning in the last 48 hours of a rental under way. */
export function timeLeftTone(status: ReservationStatus, end: string | Date, now: Date): 'danger' | 'warning' | null {
  const left = ms(end) - now.getTime()
  if (left <= 0 && !CLOSED.includes(status) && status !== 'no_show') return 'danger'
  if (status === 'in_progress' && left > 0 && left <= 48 * HOUR) return 'warning'
  return null
}

function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate())
}

/**
 * The booking period of a calendar selection, or null when it starts before today.
 * Whole days run from 08:00 of the first to 16:00 of the last selected day (`end` is
 * the calendar's exclusive end). A start in the past keeps the length (at least an hour)
 * and moves to the next full hour.
 */
export function selectionPeriod(start: Date, end: Date, allDay: boolean, now: Date): { start: Date; end: Date } | null {
  if (start.getTime() < startOfDay(now).getTime()) return null
  let from = new Date(start)
  let to = new Date(end)
  if (allDay) {
    from = new Date(start.getFullYear(), start.getMonth(), start.getDate(), 8, 0, 0, 0)
    const last = new Date(end.getFullYear(), end.getMonth(), end.getDate() - 1)
    to = new Date(last.getFullYear(), last.getMonth(), last.getDate(), 16, 0, 0, 0)
  }
  if (from.getTime() < now.getTime()) {
    const length = Math.max(HOUR, to.getTime() - from.getTime())
    const next = new Date(now)
    if (next.getMinutes() || next.getSeconds() || next.getMilliseconds()) {
      next.setMinutes(0, 0, 0)
      next.setHours(next.getHours() + 1)
    }
    from = next
    to = new Date(next.getTime() + length)
  }
  return { start: from, end: to }
}

/** "2026-05-04T08:00" of a local time, for datetime-local inputs. */
export function toLocalInput(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`
}

/** "2026-05-04" of a local day. */
export function toLocalDate(d: Date): string {
  return toLocalInput(d).slice(0, 10)
}

/** A start may lie at most 60 s in the past. */
export function isStartInPast(start: Date, now: Date): boolean {
  return start.getTime() < now.getTime() - 60_000
}

/** First letters of the first two words. */
export function initialsOf(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => w[0]!.toUpperCase())
    .join('')
}

/** A phone number to dial: digits only, with a leading "+" kept. */
export function dialable(phone: string): string {
  const trimmed = phone.trim()
  const digits = trimmed.replace(/\D/g, '')
  return trimmed.startsWith('+') ? `+${digits}` : digits
}

/** A hex colour from the server, or the fallback (it ends up in a style). */
export function safeColour(colour: string | null | undefined, fallback: string): string {
  return colour && /^#[0-9a-fA-F]{3,8}$/.test(colour) ? colour : fallback
}
