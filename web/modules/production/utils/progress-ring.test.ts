import { describe, expect, it } from 'vitest'
import { ringArcs } from './progress-ring'

describe('ringArcs', () => {
  it.each([
    // stages, arc width, gap
    [1, 360, 0],
    [2, 180, 4],
    [44, 360 / 44, 4],
    [45, 8, 0], // 8° is not wider than 8°
    [100, 3.6, 0],
  ])('%i stages: arcs of %f° with a gap of %i°', (total, size, gap) => {
    const arcs = ringArcs(total, 0)
    expect(arcs).toHaveLength(total)
    expect(arcs[0]!.start).toBe(0)
    expect(arcs[0]!.end - arcs[0]!.start).toBeCloseTo(size - gap, 6)
  })

  it('fills the arcs of the stages done, in order', () => {
    expect(ringArcs(4, 2).map((a) => a.filled)).toEqual([true, true, false, false])
    expect(ringArcs(0, 0)).toEqual([])
  })
})
