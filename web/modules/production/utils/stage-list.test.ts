import { describe, expect, it } from 'vitest'
import type { StageProgress } from '../production.types'
import { nextStage, ordinaryStages, personSummary, plannedRange } from './stage-list'

const stage = (id: number, extra: Partial<StageProgress> = {}) =>
  ({ id, sort_order: id, is_final: false, is_current: false, status: 'pending', ...extra }) as StageProgress

describe('stage list', () => {
  it('sorts ordinary stages and leaves the terminal ones out', () => {
    const list = ordinaryStages([stage(3), stage(1), stage(9, { is_final: true }), stage(2)])
    expect(list.map((s) => s.id)).toEqual([1, 2, 3])
  })

  it('the next stage follows the current one, else it is the first pending one', () => {
    expect(nextStage([stage(1, { status: 'done' }), stage(2, { is_current: true }), stage(3)])?.id).toBe(3)
    expect(nextStage([stage(1), stage(2, { is_current: true })])).toBeNull()
    expect(nextStage([stage(1, { status: 'done' }), stage(2, { status: 'rework' }), stage(3)])?.id).toBe(3)
  })

  it('summarises the team', () => {
    const a = (id: number, first: string, last: string) => ({
      id,
      user_id: id,
      user: { first_name: first, last_name: last },
      role: null,
    })
    expect(personSummary([])).toBe('—')
    expect(personSummary([a(1, 'Jan', 'Kowalski')])).toBe('J. Kowalski')
    expect(personSummary([a(1, 'Jan', 'Kowalski'), a(2, 'Ewa', 'Nowak'), a(3, 'Piotr', 'Wiśniewski')])).toBe(
      'J. Kowalski +2',
    )
  })

  it.each([
    [null, null, '—'],
    ['2026-03-03', null, '3 mar'],
    ['2026-03-03', '2026-03-07', '3–7 mar'],
    ['2026-03-30', '2026-04-02', '30 mar – 2 kwi'],
    ['2025-12-30', '2026-01-02', '30 gru – 2 sty'],
  ])('plans %s to %s read %s', (start, end, text) => {
    expect(plannedRange(start, end)).toBe(text)
  })
})
