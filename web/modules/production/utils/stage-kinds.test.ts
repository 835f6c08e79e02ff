import { describe, expect, it } from 'vitest'
import { fieldError, mergeVisibleOrder, normaliseSettings, trackOpacity } from './stage-kinds'

describe('stage kinds', () => {
  it('normalises settings to the kind keys', () => {
    expect(normaliseSettings('measurement', { require_photo: true, other: 1 })).toEqual({
      require_all_items: true,
      require_photo: true,
      allow_extra_entries: true,
    })
    expect(normaliseSettings('teleport', null)).toEqual({ show_measurement: false })
  })

  it('keeps hidden archived entries in place when the visible ones are reordered', () => {
    const full = [{ id: 1 }, { id: 2 }, { id: 3 }, { id: 4 }]
    expect(mergeVisibleOrder(full, [{ id: 4 }, { id: 1 }, { id: 3 }]).map((e) => e.id)).toEqual([4, 2, 1, 3])
  })

  it('fades the track from 1 to 0.18', () => {
    expect([0, 1, 2, 3].map((i) => trackOpacity(i, 4))).toEqual([1, 0.727, 0.453, 0.18])
    expect(trackOpacity(0, 1)).toBe(1)
  })

  it('reads the first field with errors, prefixes included', () => {
    const err = { message: 'x', errors: { 'stage_ids.2': ['unknown-code'] } }
    expect(fieldError(err, ['stage', 'stage_ids*'], 'fallback')).toBe('unknown-code')
    expect(fieldError({ message: 'x' }, ['stage'], 'fallback')).toBe('fallback')
  })
})
