import { describe, expect, it } from 'vitest'
import { MAX_CANVAS_SIDE, pictureSize } from './export-files'

describe('sheet picture size', () => {
  it.each([
    [2800, 2070, 2000, 1503],
    [1000, 500, 2000, 1123],
    // A tall strip is scaled down below the canvas limit instead of coming out blank.
    [100, 6000, 320, MAX_CANVAS_SIDE],
    [50, 1_000_000, 2, MAX_CANVAS_SIDE],
  ])('%i × %i mm → %i × %i px', (W, H, width, height) => {
    const s = pictureSize(W, H)
    expect(s.width).toBe(width)
    expect(s.height).toBe(height)
    expect(Math.max(s.width, s.height)).toBeLessThanOrEqual(MAX_CANVAS_SIDE)
  })
})
