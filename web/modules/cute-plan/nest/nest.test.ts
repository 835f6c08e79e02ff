// @vitest-environment node
import { existsSync, readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { NestError, loadNest, pack, finalize, type PackRequest, type FinalizeRequest, type EdgeMap } from './nest'

const wasmPath = fileURLToPath(new URL('./kelvane-nest.wasm', import.meta.url))

const demoParts: { w: number; h: number; qty: number; rot: number; shape: 'rect' | 'circle' | 'L'; edges: EdgeMap }[] =
  [
    { w: 720, h: 560, qty: 6, rot: 0, shape: 'rect', edges: { G: 1, D: 1 } },
    { w: 564, h: 560, qty: 6, rot: 1, shape: 'rect', edges: { G: 1 } },
    { w: 396, h: 716, qty: 8, rot: 0, shape: 'rect', edges: { L: 1, P: 1, G: 1, D: 1 } },
    { w: 560, h: 540, qty: 10, rot: 1, shape: 'rect', edges: { G: 1 } },
    { w: 760, h: 580, qty: 4, rot: 1, shape: 'rect', edges: {} },
    { w: 2400, h: 100, qty: 2, rot: 0, shape: 'rect', edges: { G: 1 } },
    { w: 700, h: 700, qty: 2, rot: 1, shape: 'circle', edges: {} },
    { w: 1200, h: 900, qty: 1, rot: 0, shape: 'L', edges: {} },
  ]

const demo = (method: PackRequest['method']): PackRequest => ({
  method,
  kerf: 3.2,
  trim: 10,
  rot: true,
  stock: [
    { w: 2800, h: 2070, qty: 3 },
    { w: 1120, h: 640, qty: 1 },
  ],
  parts: demoParts.map(({ w, h, qty, rot, shape }) => ({ w, h, qty, rot, shape })),
})

describe('cut-planning kernel binding', () => {
  it('has the WebAssembly module built (make build / cmake target kelvane-nest-wasm)', () => {
    expect(existsSync(wasmPath), `${wasmPath} is missing`).toBe(true)
  })

  it('packs the demonstration plan and gives its figures', async () => {
    const kernel = await loadNest(readFileSync(wasmPath))
    expect(await loadNest()).toBe(kernel) // loaded once

    const res = pack(demo('guillotine'))
    expect(res.sheets).toHaveLength(3)
    expect(res.unfit).toEqual([
      { part: 5, inst: 1 },
      { part: 5, inst: 2 },
    ])
    const first = res.sheets[0]
    expect(first.parts[0]).toEqual({ part: 7, inst: 1, x: 10, y: 10, w: 1200, h: 900, rotated: false })
    expect(first.cuts[0]).toEqual({ dir: 'v', x: 1211.6, y1: 10, y2: 2060, len: 2050 })

    const req: FinalizeRequest = {
      minRemnant: 250,
      edgePrice: 4.5,
      sheets: res.sheets.map((s) => ({
        W: 2800,
        H: 2070,
        kerf: 3.2,
        trim: 10,
        price: 38,
        manual: false,
        free: s.free,
        shelves: s.shelves,
        cuts: s.cuts,
        parts: s.parts.map((p) => ({ ...p, shape: demoParts[p.part].shape, edges: demoParts[p.part].edges })),
      })),
    }
    const f = finalize(req)
    expect(f.wastePercent.toFixed(1)).toBe('25.5')
    expect(f.totals.cost.toFixed(2)).toBe('660.74')
    expect((f.totals.edge / 1000).toFixed(1)).toBe('35.4')
    expect(f.edgeCost.toFixed(2)).toBe('159.37')
    expect(f.totalCost.toFixed(2)).toBe('820.12')
    expect(f.sheets.map((s) => s.rem.length)).toEqual([2, 4, 3])

    expect(pack(demo('maxrects-baf')).sheets).toHaveLength(3)
    expect(pack(demo('maxrects-blsf')).sheets.map((s) => s.stock)).toEqual([0, 0, 0, 1])
    expect(pack(demo('shelf')).unfit.map((u) => u.part)).toEqual([3, 3, 3])
  })

  it('refuses input no workshop would send with a coded error', async () => {
    await loadNest(readFileSync(wasmPath))
    const huge = demo('guillotine')
    huge.parts[0].qty = JSON.parse('1e400') // Infinity, as a plan file can carry it
    expect(() => pack(huge)).toThrow(NestError)
    expect(() => pack(huge)).toThrow('nest-bad-value')
    const many = demo('guillotine')
    many.parts[0].qty = 1e7
    expect(() => pack(many)).toThrow('nest-too-many')
    const negative = demo('shelf')
    negative.parts[2].w = -396
    expect(() => pack(negative)).toThrow('nest-bad-value')
    expect(() => pack({ ...demo('guillotine'), stock: [] })).toThrow('nest-no-stock')
    // The kernel stays usable after a refusal.
    expect(pack(demo('guillotine')).sheets).toHaveLength(3)
  })
})
