import type { OpenDraft, OrderItem, OrderStatus, PreviewItem, StatusHistoryEntry } from '../suppliers.types'

export const ORDER_STATUS_THEME: Record<OrderStatus, string> = {
  draft: 'secondary',
  pending_approval: 'warning',
  sent: 'info',
  confirmed: 'success',
  partially_received: 'warning',
  received: 'success',
  cancelled: 'danger',
  rejected: 'danger',
}

export const PROGRESS_STEPS = ['draft', 'sent', 'confirmed', 'received', 'closed'] as const

/** The order's place on the five-step progress line; cancelled and rejected orders end it aborted. */
export function progressStep(status: OrderStatus): { current: number; aborted: boolean } {
  const steps: Record<OrderStatus, number> = {
    draft: 1,
    pending_approval: 1,
    sent: 2,
    confirmed: 3,
    partially_received: 4,
    received: 5,
    cancelled: 5,
    rejected: 5,
  }
  return { current: steps[status], aborted: status === 'cancelled' || status === 'rejected' }
}

/** A number that starts with "+" is dialled as written; any other with the supplier's code. */
export function supplierPhoneUrl(phoneCode: string | null | undefined, phone: string): string {
  const compact = phone.replace(/\s+/g, '')
  if (compact.startsWith('+')) return `tel:${compact}`
  return `tel:+${String(phoneCode || '48').replace(/^\+/, '')}${compact}`
}

/** Exact sums of quantity × cost without binary rounding: amounts in 1/10000. */
function units(value: number | string | null | undefined): bigint {
  if (value === null || value === undefined || value === '') return 0n
  const text = String(value).trim()
  const m = /^(-?)(\d*)(?:\.(\d{0,4}))?\d*$/.exec(text)
  if (!m) return 0n
  const whole = BigInt(m[2] || '0') * 10000n + BigInt((m[3] ?? '').padEnd(4, '0') || '0')
  return m[1] ? -whole : whole
}

function fromUnits2(v: bigint): number {
  // Product of two 1/10000 amounts: 1/10^8; back to a number with up to 4 decimals.
  const rounded = (v + (v >= 0n ? 5000n : -5000n)) / 10000n
  return Number(rounded) / 10000
}

export interface FormLine {
  item_name: string
  quantity_ordered: number | string | null
  unit_cost: number | string | null
}

export function estimatedTotal(lines: FormLine[]): number {
  let sum = 0n
  for (const l of lines) sum += units(l.quantity_ordered) * units(l.unit_cost)
  return fromUnits2(sum)
}

export function itemsSectionDone(lines: FormLine[]): boolean {
  return lines.length > 0 && lines.every((l) => l.item_name.trim() !== '' && Number(l.quantity_ordered) > 0)
}

/** History newest first; entries of the same time keep the later one first. */
export function sortHistory(entries: StatusHistoryEntry[]): StatusHistoryEntry[] {
  return entries
    .map((e, i) => ({ e, i }))
    .sort((a, b) => b.e.created_at.localeCompare(a.e.created_at) || b.i - a.i)
    .map((x) => x.e)
}

export type ItemFilter = 'all' | 'no-sku' | 'not-received'

export function filterItems(items: OrderItem[], filter: ItemFilter): OrderItem[] {
  if (filter === 'no-sku') return items.filter((i) => !i.supplier_sku)
  if (filter === 'not-received') return items.filter((i) => !i.is_fully_received)
  return items
}

export type ReceiveCheck =
  { ok: true } | { ok: false; reason: 'nothing-left' } | { ok: false; reason: 'invalid'; name: string; max: number }

export interface ReceiveLine {
  item: OrderItem
  quantity: number | string | null
}

/** Lines with something left are checked: each quantity between 0 and what remains. */
export function checkReceipt(lines: ReceiveLine[]): ReceiveCheck {
  const open = lines.filter((l) => l.item.remaining_quantity > 0)
  if (open.length === 0) return { ok: false, reason: 'nothing-left' }
  for (const l of open) {
    const q = Number(l.quantity)
    if (l.quantity === null || l.quantity === '' || !Number.isFinite(q) || q < 0 || q > l.item.remaining_quantity)
      return { ok: false, reason: 'invalid', name: l.item.item_name, max: l.item.remaining_quantity }
  }
  return { ok: true }
}

export interface ReturnRow {
  item: OrderItem
  quantity: number | string | null
}

/** Each row from 0 to what was received and not returned yet; at least one above 0. */
export function checkReturn(
  rows: ReturnRow[],
): { ok: true } | { ok: false; reason: 'none' } | { ok: false; reason: 'max'; name: string; max: number } {
  for (const r of rows) {
    const max = r.item.quantity_received - r.item.quantity_returned
    const q = Number(r.quantity || 0)
    if (!Number.isFinite(q) || q < 0 || q > max) return { ok: false, reason: 'max', name: r.item.item_name, max }
  }
  if (!rows.some((r) => Number(r.quantity || 0) > 0)) return { ok: false, reason: 'none' }
  return { ok: true }
}

// Automatic generation: one row per low item, sent to one supplier each.
export interface PreviewRow {
  item: PreviewItem
  selected: boolean
  supplierId: number
  quantity: number
}

export function draftOf(drafts: OpenDraft[], supplierId: number): OpenDraft | undefined {
  return drafts.find((d) => d.supplier_id === supplierId)
}

export function isDrafted(drafts: OpenDraft[], supplierId: number, itemId: number): boolean {
  return !!draftOf(drafts, supplierId)?.inventory_item_ids.includes(itemId)
}

export function initialRows(items: PreviewItem[], drafts: OpenDraft[]): PreviewRow[] {
  return items.map((item) => ({
    item,
    supplierId: item.suggested_supplier_id,
    quantity: Math.max(1, item.suggested_quantity),
    selected: !isDrafted(drafts, item.suggested_supplier_id, item.inventory_item_id),
  }))
}

/** Another supplier brings its own suggested quantity. */
export function changeSupplier(row: PreviewRow, supplierId: number): PreviewRow {
  const offer = row.item.source.suppliers.find((s) => s.id === supplierId)
  return { ...row, supplierId, quantity: Math.max(1, offer?.suggested_quantity ?? row.quantity) }
}

export type Destination = { kind: 'already'; order: string } | { kind: 'added'; order: string } | { kind: 'new' }

export function destination(row: PreviewRow, drafts: OpenDraft[]): Destination {
  const draft = draftOf(drafts, row.supplierId)
  if (draft && draft.inventory_item_ids.includes(row.item.inventory_item_id))
    return { kind: 'already', order: draft.order_number }
  if (draft) return { kind: 'added', order: draft.order_number }
  return { kind: 'new' }
}

/**
 * New and updated orders count the suppliers of the rows that will be sent; rows already
 * on their supplier's draft are not sent and count as skipped.
 */
export function summary(rows: PreviewRow[], drafts: OpenDraft[]) {
  const created = new Set<number>()
  const updated = new Set<number>()
  let skipped = 0
  for (const r of rows) {
    if (!r.selected) continue
    const d = destination(r, drafts)
    if (d.kind === 'already') skipped++
    else if (d.kind === 'added') updated.add(r.supplierId)
    else created.add(r.supplierId)
  }
  return { created: created.size, updated: updated.size, skipped }
}

export function rowsToSend(rows: PreviewRow[], drafts: OpenDraft[]) {
  return rows
    .filter((r) => r.selected && destination(r, drafts).kind !== 'already')
    .map((r) => ({
      inventory_item_id: r.item.inventory_item_id,
      supplier_id: r.supplierId,
      quantity: Number(r.quantity),
    }))
}

/** Spreadsheet cells that could run as formulas are kept as text. */
export function csvCell(value: string | number): string {
  let text = String(value)
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`
  return /[",\n;]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text
}

export function toCsv(rows: [string, string, string | number][]): string {
  return ['section,name,value', ...rows.map((r) => r.map(csvCell).join(','))].join('\n')
}
