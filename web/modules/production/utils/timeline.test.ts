import { describe, expect, it } from 'vitest'
import type { ProductionDashboard } from '../production.types'
import { addDays, clampOffset, panStep, position, ticks, timelineRow, timelineWindow } from './timeline'

type Row = ProductionDashboard['timeline'][number]
const row = (extra: Partial<Row>): Row => ({
  id: 1,
  title: 'Blat kuchenny',
  order_number: 'ZL/1/2026',
  start_date: null,
  deadline: null,
  progress: 0,
  is_overdue: false,
  days_overdue: 0,
  days_left: 0,
  current_stage: null,
  ...extra,
})
const today = new Date(2026, 2, 10) // 10 March 2026

describe('timeline window', () => {
  it('without dates spans today ± 10 days around a base 30% of the range before today', () => {
    const w = timelineWindow([], 14, today)
    expect(w.base).toEqual(addDays(today, -4))
    expect(w.minOffset).toBe(-6) // today − 10 from today − 4
    expect(w.maxOffset).toBe(0) // max(−6, (today + 10 − 14) − base = 0)
    expect(clampOffset(-50, w)).toBe(-6)
    expect(clampOffset(50, w)).toBe(0)
  })

  it('reaches from the earliest date − 10 to the latest date + 10', () => {
    const w = timelineWindow([row({ start_date: '2026-02-01', deadline: '2026-04-20' })], 21, today)
    expect(w.base).toEqual(addDays(today, -6))
    expect(addDays(w.base, w.minOffset)).toEqual(new Date(2026, 0, 22))
    expect(addDays(w.base, w.maxOffset + 21)).toEqual(new Date(2026, 3, 30))
  })

  it.each([
    [14, 7],
    [21, 11],
    [30, 15],
  ] as const)('pans a %i-day range by %i days', (range, step) => {
    expect(panStep(range)).toBe(step)
  })

  it('ticks every 2, 3 or 5 days', () => {
    expect(ticks(today, 14).map((t) => t.left.toFixed(2))).toHaveLength(8)
    expect(ticks(today, 30)[1]!.date).toEqual(addDays(today, 5))
  })
})

describe('timeline rows', () => {
  const start = addDays(today, -4)

  it('an order without dates is a 0.6% bar at today', () => {
    const r = timelineRow(row({}), start, 14, today)
    expect(r.planned!.left).toBeCloseTo(position(today, start, 14))
    expect(r.planned!.width).toBe(0.6)
    expect(r.color).toBe('#7239ea')
    expect(r.clipped).toBe(false)
  })

  it('draws the done share, the overdue stretch and marks a start left of the window', () => {
    const r = timelineRow(
      row({
        start_date: '2026-03-05',
        deadline: '2026-03-08',
        progress: 50,
        is_overdue: true,
        current_stage: { name: 'Cięcie', color: '#ff0000' },
      }),
      start,
      14,
      today,
    )
    expect(r.clipped).toBe(true)
    expect(r.planned!.width).toBeCloseTo((3 / 14) * 100)
    expect(r.done!.width).toBeCloseTo((1.5 / 14) * 100)
    expect(r.overdue!.left).toBeCloseTo((2 / 14) * 100)
    expect(r.overdue!.width).toBeCloseTo((2 / 14) * 100)
    expect(r.color).toBe('#ff0000')
  })

  it('drops bars wholly outside the window', () => {
    const r = timelineRow(row({ start_date: '2026-01-01', deadline: '2026-01-05' }), start, 14, today)
    expect(r.planned).toBeNull()
    expect(r.done).toBeNull()
  })
})
