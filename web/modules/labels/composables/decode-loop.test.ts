import { describe, expect, it, vi } from 'vitest'
import { createDecodeLoop, type FoundSymbol } from './decode-loop'
import { visibleCrop } from './frame-grabber'

const FRAME = { width: 100, height: 100 }

/** A loop on a fake clock: `frames` answers pass by pass (an Error is a decoder failure). */
function harness(frames: (FoundSymbol[] | Error)[], passMs = 30) {
  let clock = 0
  const timers: { at: number; fn: () => void }[] = []
  const codes: [string, number][] = []
  const onFatal = vi.fn()
  const delays: number[] = []
  const loop = createDecodeLoop({
    grab: () => FRAME,
    decode: async (_f, pass) => {
      clock += passMs
      const answer = frames[Math.min(pass, frames.length - 1)]
      if (answer instanceof Error) throw answer
      return answer
    },
    onCode: (code) => codes.push([code, clock]),
    onFatal,
    now: () => clock,
    schedule: (fn, ms) => {
      delays.push(ms)
      timers.push({ at: clock + ms, fn })
      return timers.length
    },
    cancel: () => {},
  })
  async function runFor(ms: number) {
    const end = clock + ms
    while (timers.length) {
      const next = timers.shift()!
      if (next.at > end) {
        timers.unshift(next)
        break
      }
      clock = Math.max(clock, next.at)
      next.fn()
      await Promise.resolve()
      await Promise.resolve()
    }
  }
  return { loop, codes, onFatal, delays, runFor }
}

const sym = (text: string, x = 50, y = 50): FoundSymbol => ({ text, x, y })

describe('camera decoding loop', () => {
  it('paces passes at 120 ms less the pass time', async () => {
    const h = harness([[]], 30)
    h.loop.start()
    await h.runFor(1000)
    expect(h.delays.slice(0, 4)).toEqual([0, 90, 90, 90])
  })

  it('emits a code seen again within 2 s once, and again after the window', async () => {
    const h = harness([[sym('LBL-2026-01-AAAAA')]], 30)
    h.loop.start()
    await h.runFor(1900)
    expect(h.codes).toHaveLength(1)
    const h2 = harness([[sym('LBL-A1')], [sym('LBL-A1')], [], ...Array(30).fill([]), [sym('LBL-A1')]], 30)
    h2.loop.start()
    await h2.runFor(5000)
    expect(h2.codes.map((c) => c[0])).toEqual(['LBL-A1', 'LBL-A1'])
  })

  it('counts decoder errors, not empty frames, and a good pass resets the count', async () => {
    const empty = harness([[]])
    empty.loop.start()
    await empty.runFor(3000)
    expect(empty.onFatal).not.toHaveBeenCalled()

    const err = new Error('wasm trap')
    const flaky = harness([err, err, err, err, [], err, err, err, err, []])
    flaky.loop.start()
    await flaky.runFor(3000)
    expect(flaky.onFatal).not.toHaveBeenCalled()

    const broken = harness([err])
    broken.loop.start()
    await broken.runFor(3000)
    expect(broken.onFatal).toHaveBeenCalledTimes(1)
  })

  it('keeps the symbol nearest the centre and pads camera UPC-A readings', async () => {
    const h = harness([[sym('LBL-FAR', 5, 5), sym('012345678905', 55, 48)]])
    h.loop.start()
    await h.runFor(100)
    expect(h.codes[0][0]).toBe('0012345678905')
  })

  it('drops the answer of a pass in flight after stop', async () => {
    let release!: (v: FoundSymbol[]) => void
    const onCode = vi.fn()
    const loop = createDecodeLoop({
      grab: () => FRAME,
      decode: () => new Promise((r) => (release = r)),
      onCode,
      onFatal: () => {},
      schedule: (fn) => (fn(), 1),
      cancel: () => {},
    })
    loop.start()
    loop.stop()
    release([sym('LBL-LATE')])
    await Promise.resolve()
    expect(onCode).not.toHaveBeenCalled()
  })
})

describe('visible crop of a covered video', () => {
  it.each([
    // video, box → crop origin and size, canvas size
    [[1920, 1080], [400, 300], { sx: 240, sy: 0, sw: 1440, sh: 1080, width: 1280, height: 960 }],
    [[1280, 720], [1280, 720], { sx: 0, sy: 0, sw: 1280, sh: 720, width: 1280, height: 720 }],
    [[640, 480], [300, 300], { sx: 80, sy: 0, sw: 480, sh: 480, width: 480, height: 480 }],
  ])('%j in %j', ([vw, vh], [bw, bh], crop) => {
    expect(visibleCrop(vw, vh, bw, bh)).toEqual(crop)
  })
})
