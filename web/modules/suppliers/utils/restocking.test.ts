import { describe, expect, it } from 'vitest'
import type { OpenDraft, OrderItem, PreviewItem } from '../suppliers.types'
import {
  changeSupplier,
  checkReceipt,
  checkReturn,
  csvCell,
  destination,
  estimatedTotal,
  initialRows,
  progressStep,
  rowsToSend,
  sortHistory,
  summary,
  supplierPhoneUrl,
} from './restocking'

const item = (over: Partial<OrderItem>): OrderItem => ({
  id: 1,
  inventory_item_id: 1,
  item_name: 'Płyta',
  supplier_sku: null,
  quantity_ordered: 10,
  quantity_received: 0,
  quantity_returned: 0,
  remaining_quantity: 10,
  is_fully_received: false,
  unit_cost: null,
  total_cost: null,
  price_confirmed: false,
  substitute_status: null,
  substitute_name: null,
  substitute_sku: null,
  substitute_unit_cost: null,
  substitute_note: null,
  original_item_name: null,
  ...over,
})

describe('restocking order logic', () => {
  it('places each status on the progress line', () => {
    expect(progressStep('pending_approval')).toEqual({ current: 1, aborted: false })
    expect(progressStep('partially_received')).toEqual({ current: 4, aborted: false })
    expect(progressStep('rejected')).toEqual({ current: 5, aborted: true })
  })

  it.each([
    ['48', '+49 30 1234', 'tel:+49301234'],
    ['48', '601 234 567', 'tel:+48601234567'],
    ['', '601234567', 'tel:+48601234567'],
    ['39', '0585770011', 'tel:+390585770011'],
  ])('dials %s %s as %s', (code, phone, url) => {
    expect(supplierPhoneUrl(code, phone)).toBe(url)
  })

  it('sums the estimate exactly', () => {
    expect(
      estimatedTotal([
        { item_name: 'a', quantity_ordered: '3', unit_cost: '0.1' },
        { item_name: 'b', quantity_ordered: 0.2, unit_cost: 0.7 },
        { item_name: 'c', quantity_ordered: 2, unit_cost: null },
      ]),
    ).toBe(0.44)
  })

  it('orders history newest first, the later entry first on equal times', () => {
    const at = '2026-12-01T10:00:00Z'
    const h = (id: number, created_at: string) =>
      ({
        id,
        created_at,
        to_status: 'sent',
        from_status: null,
        changed_by: null,
        changed_by_type: 'user',
        notes: null,
      }) as const
    expect(sortHistory([h(1, '2026-11-30T10:00:00Z'), h(2, at), h(3, at)]).map((e) => e.id)).toEqual([3, 2, 1])
  })

  it('refuses receiving more than remains, and nothing when all came in', () => {
    const four = item({ item_name: 'Zawias', remaining_quantity: 4 })
    expect(checkReceipt([{ item: four, quantity: 5 }])).toEqual({
      ok: false,
      reason: 'invalid',
      name: 'Zawias',
      max: 4,
    })
    expect(checkReceipt([{ item: four, quantity: -1 }]).ok).toBe(false)
    expect(checkReceipt([{ item: four, quantity: 0 }])).toEqual({ ok: true })
    expect(checkReceipt([{ item: item({ remaining_quantity: 0 }), quantity: 0 }])).toEqual({
      ok: false,
      reason: 'nothing-left',
    })
  })

  it('limits returns by what was received and not yet returned', () => {
    const got = item({ item_name: 'Tarcza', quantity_received: 3, quantity_returned: 1 })
    expect(checkReturn([{ item: got, quantity: 3 }])).toEqual({ ok: false, reason: 'max', name: 'Tarcza', max: 2 })
    expect(checkReturn([{ item: got, quantity: 0 }])).toEqual({ ok: false, reason: 'none' })
    expect(checkReturn([{ item: got, quantity: 2 }])).toEqual({ ok: true })
  })

  it('neutralises spreadsheet formulas in the export', () => {
    expect(csvCell('=SUM(A1)')).toBe("'=SUM(A1)")
    expect(csvCell('-5')).toBe("'-5")
    expect(csvCell('Granex, Strzegom')).toBe('"Granex, Strzegom"')
  })
})

describe('supplier selection before generating orders', () => {
  const offer = (id: number, suggested: number) => ({
    id,
    name: `S${id}`,
    priority: id,
    unit_cost: 10,
    declared_stock: null,
    suggested_quantity: suggested,
    is_cheapest: false,
  })
  const preview = (id: number): PreviewItem => ({
    inventory_item_id: id,
    name: `Item ${id}`,
    listing_number: `INV-${id}`,
    quantity: 1,
    min_stock_level: 5,
    deficit: 4,
    suggested_supplier_id: 1,
    suggested_quantity: id === 3 ? 0 : 6,
    source: { suppliers: [offer(1, 6), offer(2, 12)] },
  })
  const drafts: OpenDraft[] = [{ supplier_id: 1, order_id: 9, order_number: 'ZD/2026/0009', inventory_item_ids: [2] }]

  it('starts rows already on the supplier draft unselected, others with at least 1 piece', () => {
    const rows = initialRows([preview(1), preview(2), preview(3)], drafts)
    expect(rows.map((r) => r.selected)).toEqual([true, false, true])
    expect(rows[2].quantity).toBe(1)
    expect(destination(rows[1], drafts)).toEqual({ kind: 'already', order: 'ZD/2026/0009' })
    expect(destination(rows[0], drafts)).toEqual({ kind: 'added', order: 'ZD/2026/0009' })
  })

  it('takes the other supplier’s suggestion when the supplier changes', () => {
    const [row] = initialRows([preview(1)], drafts)
    const moved = changeSupplier(row, 2)
    expect(moved.quantity).toBe(12)
    expect(destination(moved, drafts)).toEqual({ kind: 'new' })
  })

  it('counts a re-selected drafted row as skipped, not as an update, and does not send it', () => {
    const rows = initialRows([preview(1), preview(2)], drafts).map((r) => ({ ...r, selected: true }))
    expect(summary(rows, drafts)).toEqual({ created: 0, updated: 1, skipped: 1 })
    const onlyDrafted = rows.map((r, i) => ({ ...r, selected: i === 1 }))
    expect(summary(onlyDrafted, drafts)).toEqual({ created: 0, updated: 0, skipped: 1 })
    expect(rowsToSend(rows, drafts)).toEqual([{ inventory_item_id: 1, supplier_id: 1, quantity: 6 }])
  })
})
