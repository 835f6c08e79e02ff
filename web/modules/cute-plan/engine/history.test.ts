import { describe, expect, it } from 'vitest'
import { History } from './history'

describe('history', () => {
  it('keeps large states within its size budget, always at least the current one', () => {
    const h = new History(25)
    for (const s of ['aaaaaaaaaa', 'bbbbbbbbbb', 'cccccccccc', 'dddddddddd']) h.record(s)
    // Two states of ten characters fit in 25: the older two went.
    expect(h.undo()).toBe('cccccccccc')
    expect(h.canUndo).toBe(false)
    h.record('x'.repeat(100))
    expect(h.size).toBe(1)
    expect(h.canRedo).toBe(false)
  })
})
