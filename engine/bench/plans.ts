// Seeded plan generators shared by the differential test and the benchmark.
// Requests are flat arrays in the kernel's layout (kelvane/nest_abi.h).

export type Rng = () => number

/** mulberry32: small, fast, and the same sequence everywhere. */
export function rng(seed: number): Rng {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

const pick = <T>(r: Rng, xs: readonly T[]): T => xs[Math.floor(r() * xs.length)]
const int = (r: Rng, lo: number, hi: number) => lo + Math.floor(r() * (hi - lo + 1))

export const METHODS = ['guillotine', 'maxrects-baf', 'maxrects-bssf', 'maxrects-blsf', 'shelf'] as const

/**
 * A small random plan meant to hit ties and edges: repeated sizes, sizes that
 * exactly fill a sheet, decimals, kerf 0, several stock kinds, circles and
 * locked parts. Method and turning are chosen by the caller.
 */
export function randomPackRequest(r: Rng, method: number, rot: boolean): number[] {
  const kerf = pick(r, [0, 0, 3.2, 4, 0.1, 2.5, 3.3])
  const trim = pick(r, [0, 0, 10, 5.5, 0.1, 15])
  const nStock = int(r, 1, 3)
  const stock: number[] = []
  const sizes: [number, number][] = []
  for (let i = 0; i < nStock; i++) {
    const [w, h] =
      r() < 0.5
        ? pick(r, [
            [2800, 2070],
            [1000, 500],
            [500, 500],
            [2500, 1250],
            [1120, 640],
            [1000.3, 600.7],
          ] as [number, number][])
        : [int(r, 100, 1500), int(r, 100, 1500)]
    sizes.push([w, h])
    stock.push(w, h, pick(r, [1, 1, 2, 3, 5, 1.5]))
  }
  const nParts = int(r, 1, 8)
  const parts: number[] = []
  const pool: [number, number][] = []
  for (let i = 0; i < nParts; i++) {
    let w: number
    let h: number
    const roll = r()
    if (roll < 0.15 && pool.length)
      [h, w] = pick(r, pool) // the turned twin of an earlier part
    else if (roll < 0.25 && pool.length) [w, h] = pick(r, pool)
    else if (roll < 0.35) {
      const [sw, sh] = pick(r, sizes)
      const frac = pick(r, [1, 0.5, 1 / 3, 0.25])
      w = Math.max(1, (sw - 2 * trim) * frac - (frac < 1 ? kerf : 0))
      h = Math.max(1, (sh - 2 * trim) * pick(r, [1, 0.5, 0.2]))
    } else if (roll < 0.5) {
      w = int(r, 5, 60) * 10
      h = int(r, 5, 60) * 10
    } else {
      w = int(r, 20, 900) + pick(r, [0, 0, 0.5, 0.1, 0.25])
      h = int(r, 20, 900) + pick(r, [0, 0, 0.5, 0.7])
    }
    const shape = r() < 0.1 ? 1 : r() < 0.1 ? 2 : r() < 0.05 ? 3 : 0
    if (shape === 1) h = w
    pool.push([w, h])
    parts.push(w, h, pick(r, [1, 1, 2, 3, 4, 6, 10, 2.5]), r() < 0.7 ? 1 : 0, shape)
  }
  return [1, method, kerf, trim, rot ? 1 : 0, nStock, nParts, ...stock, ...parts]
}

/** A spoiled copy of a request: a value the kernel must refuse. */
export function spoil(r: Rng, req: number[]): number[] {
  const out = req.slice()
  const nStock = out[5]
  const firstPart = 7 + nStock * 3
  const where = pick(r, [2, 3, 7, 8, 9, firstPart, firstPart + 1, firstPart + 2])
  out[where] = pick(r, [NaN, Infinity, -Infinity, -600, 0, 1e7])
  return out
}

/** A finalize request for a pack result, with random shapes, banding and minRemnant. */
export function finalizeRequestFor(r: Rng, packReq: number[], packOut: ArrayLike<number>): number[] {
  const kerf = packReq[2]
  const trim = packReq[3]
  const nStock = packReq[5]
  const shapes: number[] = []
  for (let i = 0, p = 7 + nStock * 3; i < packReq[6]; i++, p += 5) shapes.push(packReq[p + 4])
  const out: number[] = [1, pick(r, [250, 0, 100, 300, 250.5]), pick(r, [4.5, 0, 3.25]), 0]
  let i = 1
  const nSheets = packOut[i++]
  i++ // unfit count
  for (let s = 0; s < nSheets; s++) {
    const stock = packOut[i++]
    const np = packOut[i++]
    const nf = packOut[i++]
    const nsh = packOut[i++]
    const nc = packOut[i++]
    const W = packReq[7 + stock * 3]
    const H = packReq[8 + stock * 3]
    const manual = r() < 0.05 ? 1 : 0
    const sheet: number[] = [W, H, kerf, trim, pick(r, [38, 90, 0, 22.5]), manual, nf, nsh, nc, np]
    const pieces: number[] = []
    for (let k = 0; k < np; k++, i += 7) {
      const shape = shapes[packOut[i]]
      const pw = packOut[i + 4]
      const ph = packOut[i + 5]
      pieces.push(shape, pw, ph, packOut[i + 6], int(r, 0, 15))
      if (shape === 3) pieces.push(4, 0, 0, pw, 0, pw * 0.5, ph, 0, ph * 0.9)
      else pieces.push(0)
    }
    for (let k = 0; k < nf * 4; k++) sheet.push(packOut[i++])
    for (let k = 0; k < nsh * 3; k++) sheet.push(packOut[i++])
    for (let k = 0; k < nc; k++, i += 5) sheet.push(packOut[i + 4])
    out.push(...sheet, ...pieces)
    out[3]++
  }
  return out
}

/**
 * A realistic workshop plan of about n pieces: cabinet parts of 100 to 1200 mm
 * on 2800 x 2070 boards with 3.2 mm kerf and 10 mm trim, plenty of stock.
 */
export function benchPackRequest(n: number, method: number, seed: number): number[] {
  const r = rng(seed)
  const parts: number[] = []
  let count = 0
  let defs = 0
  while (count < n) {
    const qty = Math.min(n - count, int(r, 1, 12))
    const w = int(r, 10, 120) * 10
    const h = int(r, 10, 80) * 10
    parts.push(w, h, qty, r() < 0.7 ? 1 : 0, r() < 0.05 ? 2 : 0)
    count += qty
    defs++
  }
  return [1, method, 3.2, 10, 1, 2, defs, 2800, 2070, Math.ceil(n / 2) + 10, 1120, 640, 5, ...parts]
}
