// Quote statuses: texts, colours, allowed successors and the small figures the lists
// derive from them (status track, validity note, board totals, send cooldown).
import { money, type Money } from '@/core/money'
import type { QuoteStatus, QuoteSummary } from '../quotes.types'

/** The order wherever all statuses are listed (filter, board columns). */
export const STATUS_ORDER: QuoteStatus[] = ['accepted', 'pending', 'canceled', 'draft', 'expired', 'rejected', 'sent']

export const STATUS_COLOR: Record<QuoteStatus, string> = {
  draft: 'dark',
  pending: 'primary',
  sent: 'primary',
  rejected: 'danger',
  expired: 'warning',
  accepted: 'success',
  canceled: 'secondary',
}

export const BOARD_COLOR: Record<QuoteStatus, string> = { ...STATUS_COLOR, sent: 'info' }

export const NEXT_STATUSES: Record<QuoteStatus, QuoteStatus[]> = {
  draft: ['pending', 'sent', 'accepted', 'canceled'],
  pending: ['draft', 'sent', 'accepted', 'rejected', 'expired', 'canceled'],
  sent: ['accepted', 'rejected', 'expired', 'canceled'],
  rejected: ['pending', 'sent', 'accepted', 'canceled'],
  expired: ['pending', 'sent', 'accepted', 'canceled'],
  accepted: [],
  canceled: [],
}

export function canChangeStatus(from: QuoteStatus, to: QuoteStatus): boolean {
  return from === to || NEXT_STATUSES[from].includes(to)
}

export const TERMINAL_ICON: Partial<Record<QuoteStatus, string>> = {
  accepted: 'bi-check-circle-fill',
  rejected: 'bi-x-circle-fill',
  expired: 'bi-clock-fill',
  canceled: 'bi-slash-circle',
}

export interface StatusTrack {
  filled: number
  tone: 'success' | 'danger' | 'muted' | 'primary'
  icon: string | null
  /** "2/4" for the statuses on the main path before acceptance. */
  place: string | null
}

const MAIN_PATH: QuoteStatus[] = ['draft', 'pending', 'sent', 'accepted']

export function statusTrack(status: QuoteStatus): StatusTrack {
  if (status === 'accepted') return { filled: 4, tone: 'success', icon: 'bi-check-lg', place: null }
  if (status === 'rejected') return { filled: 0, tone: 'danger', icon: 'bi-x-lg', place: null }
  if (status === 'expired') return { filled: 0, tone: 'danger', icon: 'bi-clock', place: null }
  if (status === 'canceled') return { filled: 0, tone: 'muted', icon: 'bi-ban', place: null }
  const step = MAIN_PATH.indexOf(status) + 1
  return { filled: step, tone: 'primary', icon: null, place: `${step}/4` }
}

/** A "YYYY-MM-DD" date as local midnight (never UTC: that is a day off west of Greenwich). */
export function localDate(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text)
  if (!m) return null
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
}

export interface ValidityNote {
  kind: 'overdue' | 'today' | 'in'
  days: number
  tone: 'danger' | 'warning' | 'normal'
}

export function validityNote(status: QuoteStatus, validity: string | null, today = new Date()): ValidityNote | null {
  if (TERMINAL_ICON[status] || !validity) return null
  const date = localDate(validity)
  if (!date) return null
  const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate())
  const d = Math.round((date.getTime() - midnight.getTime()) / 86_400_000)
  if (d < 0) return { kind: 'overdue', days: -d, tone: 'danger' }
  if (d === 0) return { kind: 'today', days: 0, tone: 'danger' }
  return { kind: 'in', days: d, tone: d <= 7 ? 'warning' : 'normal' }
}

export function rowTone(status: QuoteStatus, note: ValidityNote | null): 'danger' | 'warning' | null {
  if (status === 'expired' || status === 'rejected' || note?.tone === 'danger') return 'danger'
  if (note?.tone === 'warning') return 'warning'
  return null
}

export interface ColumnTotal {
  amount: Money
  currency: string
  approximate: boolean
}

/** Plain sum when every quote is in the first quote's display currency; else "~" and the converted sum. */
export function columnTotal(quotes: QuoteSummary[]): ColumnTotal | null {
  if (quotes.length === 0) return null
  const currency = quotes[0].user_currency || 'PLN'
  const plain = quotes.every((q) => q.currency === currency)
  let sum = money(0)
  for (const q of quotes) {
    const converted = q.net_total_price_converted?.converted_amount
    sum = sum.plus(money(plain || converted === null || converted === undefined ? q.net_total_price : converted))
  }
  return { amount: sum, currency, approximate: !plain }
}

export const SEND_COOLDOWN_MS = 600_000

/** Time left before a version may be sent again, in ms (0 when it may). */
export function cooldownLeft(lastSent: number | null | undefined, now: number): number {
  if (!lastSent) return 0
  return Math.max(0, SEND_COOLDOWN_MS - (now - lastSent))
}

/** "m:ss" with the seconds rounded up. */
export function formatCooldown(ms: number): string {
  const total = Math.ceil(ms / 1000)
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`
}

/** "Wycena-{number}.pdf", "-v{n}" before the extension for versions above 1. */
export function pdfFileName(number: string | null, quoteId: number, version: number): string {
  const base = (number || String(quoteId)).replace(/[/\\]/g, '-')
  return `Wycena-${base}${version > 1 ? `-v${version}` : ''}.pdf`
}

/** The handoff's measurement time: date, a space, the time or 08:00, and ":00"; null without a date. */
export function measurementAt(date: string | null | undefined, time: string | null | undefined): string | null {
  if (!date) return null
  return `${date.slice(0, 10)} ${time || '08:00'}:00`
}

/** The rate of a VAT code as shown on the printed quote: "23%", "0%"; null for no number. */
export function vatPercentOf(code: string | null | undefined): number | null {
  const m = /\d+(\.\d+)?/.exec(code ?? '')
  return m ? Number(m[0]) : null
}

/** Net unit price after margin and discount, and the line's gross, exactly. */
export function documentLine(item: {
  price: number | null
  quantity: number | null
  margin_percent: number | null
  discount_percent: number | null
  vat_rate: string | null
}) {
  const unit = money(item.price ?? 0)
    .times(money(1).plus(money(item.margin_percent ?? 0).div(100)))
    .times(money(1).minus(money(item.discount_percent ?? 0).div(100)))
  const rate = vatPercentOf(item.vat_rate) ?? 0
  const gross = unit.times(item.quantity ?? 0).times(money(1).plus(money(rate).div(100)))
  return { unit, gross }
}
