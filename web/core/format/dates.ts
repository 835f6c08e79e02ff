import { locale } from '@/core/i18n'

const DAY_MS = 86_400_000
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/

export type DateInput = string | number | Date | null | undefined

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null
  const d = value instanceof Date ? new Date(value.getTime()) : new Date(value)
  return Number.isNaN(d.getTime()) ? null : d
}

function isDateOnly(value: DateInput): value is string {
  return typeof value === 'string' && DATE_ONLY.test(value)
}

const pad = (n: number) => String(n).padStart(2, '0')

function localDateOnly(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

/** "05 Mar 2024" style in the current locale; a date-only value never shifts a day. */
export function formatDate(value: DateInput, fallback = ''): string {
  const d = toDate(value)
  if (!d) return value ? String(value) : fallback
  return new Intl.DateTimeFormat(locale.value, {
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    ...(isDateOnly(value) ? { timeZone: 'UTC' } : {}),
  }).format(d)
}

function time(d: Date): string {
  return new Intl.DateTimeFormat(locale.value, { hour: '2-digit', minute: '2-digit' }).format(d)
}

function dayIndex(d: Date): number {
  return Math.round(new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / DAY_MS)
}

export function formatDateTime(value: DateInput, full = false, now: Date = new Date()): string {
  const d = toDate(value)
  if (!d) return ''
  if (full) {
    return new Intl.DateTimeFormat(locale.value, {
      day: '2-digit',
      month: '2-digit',
      year: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    }).format(d)
  }
  const diff = dayIndex(d) - dayIndex(now)
  if (diff === 0) return `Dzisiaj o ${time(d)}`
  if (diff === 1) return `Jutro o ${time(d)}`
  if (diff === -1) return `Wczoraj o ${time(d)}`
  return new Intl.DateTimeFormat(locale.value, {
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  }).format(d)
}

/** "DD.MM.YYYY" from the local date. */
export function formatDateDots(value: DateInput, placeholder = '—'): string {
  if (isDateOnly(value)) {
    const [y, m, day] = value.split('-')
    return `${day}.${m}.${y}`
  }
  const d = toDate(value)
  if (!d) return placeholder
  return `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${d.getFullYear()}`
}

/** "YYYY-MM-DD": date-only values as they are, time stamps as their local date. */
export function toDateOnly(value: DateInput): string {
  if (isDateOnly(value)) return value
  const d = toDate(value)
  if (!d) return String(value ?? '').slice(0, 10)
  return localDateOnly(d)
}

export function todayDateOnly(now: Date = new Date()): string {
  return localDateOnly(now)
}

export function formatTimeAgo(value: DateInput, now: Date = new Date()): string {
  const d = toDate(value)
  if (!d) return ''
  const minutes = Math.floor((now.getTime() - d.getTime()) / 60_000)
  if (minutes < 1) return 'Przed chwilą'
  if (minutes < 60) return `${minutes} min temu`
  if (minutes <= 120) return `${Math.floor(minutes / 60)} godz. temu`
  if (minutes < 24 * 60) return time(d)
  const days = Math.floor(minutes / (24 * 60))
  if (days === 1) return 'Wczoraj'
  if (days < 7) return new Intl.DateTimeFormat(locale.value, { weekday: 'long' }).format(d)
  return formatDate(d)
}

export function formatDaysAgo(value: DateInput, now: Date = new Date()): string {
  const d = toDate(value)
  if (!d) return '—'
  const days = Math.floor((now.getTime() - d.getTime()) / DAY_MS)
  if (days <= 0) return 'dziś'
  if (days === 1) return 'wczoraj'
  if (days < 7) return `${days} dni temu`
  if (days < 60) return `${Math.floor(days / 7)} tyg. temu`
  if (days < 365) return `${Math.floor(days / 30)} mies. temu`
  const years = Math.floor(days / 365)
  return years === 1 ? 'rok temu' : `${years} lat temu`
}

function withDays(text: string, days: number): string {
  return days > 0 ? `${text} i ${days} dni` : text
}

export function getRemainingTime(value: DateInput, now: Date = new Date()): string {
  const d = toDate(value)
  if (!d) return 'Invalid date'
  const diff = d.getTime() - now.getTime()
  if (diff < 0) return 'Time has passed'
  const n = Math.floor(diff / DAY_MS)
  if (n < 7) return `${n} dni`
  if (n < 30) {
    const weeks = Math.floor(n / 7)
    return withDays(`${weeks} ${weeks === 1 ? 'tydzień' : 'tygodnie'}`, n % 7)
  }
  if (n < 365) {
    const months = Math.floor(n / 30)
    return withDays(`${months} ${months === 1 ? 'miesiąc' : 'miesiące'}`, n % 30)
  }
  const years = Math.floor(n / 365)
  const rest = n % 365
  const months = Math.floor(rest / 30)
  let text = `${years} ${years === 1 ? 'rok' : 'lata'}`
  if (months > 0) text += ` i ${months} miesiące`
  return withDays(text, rest % 30)
}

export function getDayCountdown(value: DateInput, now: Date = new Date()): string {
  const d = toDate(value)
  if (!d) return '0 dni'
  const days = Math.ceil((d.getTime() - now.getTime()) / DAY_MS)
  if (days <= 0) return '0 dni'
  return days === 1 ? '1 dzień' : `${days} dni`
}
