// Texts and badge colours of the order enumerations, and the list's filter definitions.
import { trans } from '@/core/i18n'

export const STATUSES = ['active', 'awaiting_advance', 'on_hold', 'completed', 'cancelled'] as const
export const PRIORITIES = ['urgent', 'high', 'normal', 'low'] as const
export const PAYMENT_STATUSES = ['unpaid', 'partially_paid', 'paid', 'overpaid', 'refunded'] as const
export const VAT_CODES = ['VAT_23', 'VAT_8', 'VAT_5', 'VAT_0'] as const
export const PAYMENT_METHODS = ['bank-transfer', 'cash', 'credit-card', 'blik', 'przelewy-24', 'payu'] as const

const STATUS_COLOUR: Record<string, string> = {
  active: 'primary',
  awaiting_advance: 'warning',
  on_hold: 'warning',
  completed: 'success',
  cancelled: 'danger',
}
const PRIORITY_COLOUR: Record<string, string> = { urgent: 'danger', high: 'warning', normal: 'info', low: 'secondary' }
const PAYMENT_COLOUR: Record<string, string> = {
  unpaid: 'danger',
  partially_paid: 'warning',
  paid: 'success',
  overpaid: 'warning',
  refunded: 'secondary',
}

const keyOf = (value: string) => value.replace(/_/g, '-')

export interface Label {
  text: string
  colour: string
}

function label(set: Record<string, string>, prefix: string, value: string): Label {
  if (!(value in set)) return { text: value, colour: 'secondary' }
  return { text: trans(`${prefix}.${keyOf(value)}`), colour: set[value] }
}

export const statusLabel = (value: string) => label(STATUS_COLOUR, 'orders.status', value)
export const priorityLabel = (value: string) => label(PRIORITY_COLOUR, 'orders.priority', value)
export const paymentLabel = (value: string) => label(PAYMENT_COLOUR, 'orders.payment', value)

export function vatLabel(code: string | null | undefined): string {
  if (!code) return '—'
  const m = /^VAT_(\d+)$/.exec(code)
  return m && (VAT_CODES as readonly string[]).includes(code) ? `${m[1]}%` : code
}

export const isClosed = (status: string) => status === 'completed' || status === 'cancelled'

export interface FilterDefinition {
  key: 'status' | 'priority' | 'payment_status' | 'overdue'
  label: string
  options: { value: string; text: string }[]
}

export function listFilters(): FilterDefinition[] {
  return [
    {
      key: 'status',
      label: trans('orders.list.filter.status'),
      options: STATUSES.map((v) => ({ value: v, text: statusLabel(v).text })),
    },
    {
      key: 'priority',
      label: trans('orders.list.filter.priority'),
      options: PRIORITIES.map((v) => ({ value: v, text: priorityLabel(v).text })),
    },
    {
      key: 'payment_status',
      label: trans('orders.list.filter.payment'),
      options: PAYMENT_STATUSES.map((v) => ({ value: v, text: paymentLabel(v).text })),
    },
    {
      key: 'overdue',
      label: trans('orders.list.filter.deadline'),
      options: [{ value: '1', text: trans('orders.list.filter.overdue') }],
    },
  ]
}

export function customerName(row: {
  customer: { name: string } | null
  snapshot_customer_name: string | null
  snapshot_customer_first_name: string | null
  snapshot_customer_last_name: string | null
}): string {
  if (row.customer?.name) return row.customer.name
  if (row.snapshot_customer_name) return row.snapshot_customer_name
  const person = [row.snapshot_customer_first_name, row.snapshot_customer_last_name].filter(Boolean).join(' ')
  return person || '—'
}
