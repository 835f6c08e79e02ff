import { readLabelCode } from '@/core/menu/label-scanner'

export const FRAME_INTERVAL_MS = 120
export const MAX_DECODER_FAILURES = 5
export const REPEAT_WINDOW_MS = 2000
export const FLASH_MS = 300

export interface FoundSymbol {
  text: string
  /** Centre of the symbol in frame pixels. */
  x: number
  y: number
}

export interface Frame {
  width: number
  height: number
}

export interface DecodeLoopOptions<F extends Frame> {
  /** The visible part of the video, or null while there is no picture yet. */
  grab: () => F | null
  /** Symbols of one frame; [] when there is none. Throws only when the decoder itself fails. */
  decode: (frame: F, pass: number) => Promise<FoundSymbol[]>
  onCode: (code: string) => void
  onFatal: () => void
  now?: () => number
  schedule?: (fn: () => void, ms: number) => unknown
  cancel?: (handle: unknown) => void
}

/** The symbol nearest to the frame's centre. */
export function nearestToCentre(symbols: FoundSymbol[], frame: Frame): FoundSymbol | null {
  const cx = frame.width / 2
  const cy = frame.height / 2
  let best: FoundSymbol | null = null
  let bestDistance = Infinity
  for (const s of symbols) {
    const d = (s.x - cx) ** 2 + (s.y - cy) ** 2
    if (d < bestDistance) {
      best = s
      bestDistance = d
    }
  }
  return best
}

/**
 * The camera's decoding loop: a pass starts every 120 ms less the time the last one took;
 * five decoder failures in a row end it (a frame without a symbol is no failure); the same
 * code again within 2 s is dropped. stop() abandons a pass in flight.
 */
export function createDecodeLoop<F extends Frame>(o: DecodeLoopOptions<F>) {
  const now = o.now ?? (() => performance.now())
  const schedule = o.schedule ?? ((fn: () => void, ms: number) => setTimeout(fn, ms))
  const cancel = o.cancel ?? ((h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>))
  let generation = 0
  let handle: unknown = null
  let failures = 0
  let pass = 0
  let last: { code: string; at: number } | null = null

  async function run(mine: number): Promise<void> {
    if (mine !== generation) return
    const started = now()
    const frame = o.grab()
    if (frame) {
      try {
        const symbols = await o.decode(frame, pass++)
        if (mine !== generation) return
        failures = 0
        const best = nearestToCentre(symbols, frame)
        const code = best ? readLabelCode(best.text, 'camera') : null
        if (code) {
          const at = now()
          const repeat = last && last.code === code && at - last.at < REPEAT_WINDOW_MS
          last = { code, at }
          if (!repeat) o.onCode(code)
        }
      } catch {
        if (mine !== generation) return
        failures += 1
        if (failures >= MAX_DECODER_FAILURES) {
          generation += 1
          o.onFatal()
          return
        }
      }
    }
    if (mine !== generation) return
    handle = schedule(() => void run(mine), Math.max(0, FRAME_INTERVAL_MS - (now() - started)))
  }

  return {
    start(): void {
      generation += 1
      failures = 0
      handle = schedule(() => void run(generation), 0)
    },
    stop(): void {
      generation += 1
      if (handle !== null) cancel(handle)
      handle = null
    },
  }
}
