// Relative times for screens whose texts come from the catalogs: Polish keeps the
// shared formatters' own wording, the other languages get the browser's.
import { locale } from '@/core/i18n'
import { type DateInput, formatDate, formatDaysAgo, formatTimeAgo } from './dates'

const DAY_MS = 86_400_000

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null
  const d = value instanceof Date ? new Date(value.getTime()) : new Date(value)
  return Number.isNaN(d.getTime()) ? null : d
}

const relative = () => new Intl.RelativeTimeFormat(locale.value, { numeric: 'auto' })

/** formatTimeAgo's steps in the current language. */
export function relativeTimeAgo(value: DateInput, now: Date = new Date()): string {
  if (locale.value === 'pl-PL') return formatTimeAgo(value, now)
  const d = toDate(value)
  if (!d) return ''
  const minutes = Math.floor((now.getTime() - d.getTime()) / 60_000)
  if (minutes < 1) return relative().format(0, 'second')
  if (minutes < 60) return relative().format(-minutes, 'minute')
  if (minutes <= 120) return relative().format(-Math.floor(minutes / 60), 'hour')
  if (minutes < 24 * 60) return new Intl.DateTimeFormat(locale.value, { hour: '2-digit', minute: '2-digit' }).format(d)
  const days = Math.floor(minutes / (24 * 60))
  if (days === 1) return relative().format(-1, 'day')
  if (days < 7) return new Intl.DateTimeFormat(locale.value, { weekday: 'long' }).format(d)
  return formatDate(d)
}

/** formatDaysAgo's steps in the current language. */
export function relativeDaysAgo(value: DateInput, now: Date = new Date()): string {
  if (locale.value === 'pl-PL') return formatDaysAgo(value, now)
  const d = toDate(value)
  if (!d) return '—'
  const days = Math.floor((now.getTime() - d.getTime()) / DAY_MS)
  if (days <= 0) return relative().format(0, 'day')
  if (days < 7) return relative().format(-days, 'day')
  if (days < 60) return relative().format(-Math.floor(days / 7), 'week')
  if (days < 365) return relative().format(-Math.floor(days / 30), 'month')
  return relative().format(-Math.floor(days / 365), 'year')
}
