import { describe, expect, it } from 'vitest'
import { formatDuration, liveSeconds } from './durations'

describe('durations', () => {
  it.each([
    [0, '0 min'],
    [59, '0 min'],
    [45 * 60, '45 min'],
    [3600 + 5 * 60, '1 h 05 min'],
    [50 * 60 + 70 * 60, '2 h 00 min'],
    [24 * 3600, '1 d'],
    [27 * 3600 + 59, '1 d 3 h'],
    [-5, '0 min'],
    [null, '0 min'],
  ])('%j seconds → %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text)
  })

  it('counts on from the server figure only while the stage runs', () => {
    expect(liveSeconds(600, true, 1_000, 61_000)).toBe(660)
    expect(liveSeconds(600, false, 1_000, 61_000)).toBe(600)
    // A clock that jumps back never takes time away.
    expect(liveSeconds(600, true, 61_000, 1_000)).toBe(600)
  })
})
