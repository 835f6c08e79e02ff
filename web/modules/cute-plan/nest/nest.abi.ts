// Flat encoding of the cut-planning kernel's calls. The layouts are described
// once, in engine/include/kelvane/nest_abi.h; this file mirrors them.

export type PackMethod = 'guillotine' | 'maxrects-baf' | 'maxrects-bssf' | 'maxrects-blsf' | 'shelf'
export type NestShape = 'rect' | 'circle' | 'L' | 'outline'

export const PACK_METHODS: readonly PackMethod[] = [
  'guillotine',
  'maxrects-baf',
  'maxrects-bssf',
  'maxrects-blsf',
  'shelf',
]
export const SHAPES: readonly NestShape[] = ['rect', 'circle', 'L', 'outline']
export const ABI_VERSION = 1

export interface NestStock {
  w: number
  h: number
  qty: number
}
export interface NestPart {
  w: number
  h: number
  qty: number
  /** 1: the piece may be turned by 90° */
  rot: number
  shape: NestShape
}
export interface PackRequest {
  method: PackMethod
  kerf: number
  trim: number
  /** the plan's rotation switch */
  rot: boolean
  stock: NestStock[]
  parts: NestPart[]
}

export interface NestRect {
  x: number
  y: number
  w: number
  h: number
}
export interface NestShelf {
  x: number
  y: number
  h: number
}
export type NestCut =
  | { dir: 'v'; x: number; y1: number; y2: number; len: number }
  | { dir: 'h'; y: number; x1: number; x2: number; len: number }
  | { dir: 'p'; len: number }
export interface PackedPiece {
  /** index into PackRequest.parts */
  part: number
  inst: number
  x: number
  y: number
  w: number
  h: number
  rotated: boolean
}
export interface PackedSheet {
  /** index into PackRequest.stock; sheets are numbered 1.. in list order */
  stock: number
  parts: PackedPiece[]
  free: NestRect[]
  shelves: NestShelf[]
  cuts: NestCut[]
}
export interface PackResult {
  sheets: PackedSheet[]
  unfit: { part: number; inst: number }[]
}

export interface EdgeMap {
  G?: number
  D?: number
  L?: number
  P?: number
}
export interface FigurePart {
  shape: NestShape
  /** as placed */
  w: number
  h: number
  rotated: boolean
  edges: EdgeMap
  outline?: { x: number; y: number }[]
}
export interface FigureSheet {
  W: number
  H: number
  kerf: number
  trim: number
  price: number
  manual: boolean
  free: NestRect[]
  shelves: NestShelf[]
  cuts: { len: number }[]
  parts: FigurePart[]
}
export interface FinalizeRequest {
  minRemnant: number
  edgePrice: number
  sheets: FigureSheet[]
}
export interface SheetFigures {
  area: number
  used: number
  rem: NestRect[]
  remArea: number
  cutLen: number
  cost: number
  edge: number
  /** waste percent of the sheet */
  waste: number
}
export interface PlanTotals {
  area: number
  used: number
  rem: number
  cut: number
  cost: number
  edge: number
  wasteCost: number
}
export interface FinalizeResult {
  sheets: SheetFigures[]
  totals: PlanTotals
  wastePercent: number
  utilPercent: number
  edgeCost: number
  totalCost: number
}

/** Status codes of the kernel's calls. */
export const NEST_ERRORS: Record<number, string> = {
  [-1]: 'nest-bad-version',
  [-2]: 'nest-bad-value',
  [-3]: 'nest-too-many',
  [-4]: 'nest-out-of-memory',
  [-5]: 'nest-no-stock',
  [-6]: 'nest-no-parts',
  [-7]: 'nest-bad-format',
}

export class NestError extends Error {
  constructor(public readonly status: number) {
    super(NEST_ERRORS[status] ?? `nest-error-${status}`)
    this.name = 'NestError'
  }
}

export function encodePackRequest(r: PackRequest): Float64Array {
  const method = PACK_METHODS.indexOf(r.method)
  const out = new Float64Array(7 + r.stock.length * 3 + r.parts.length * 5)
  out.set([ABI_VERSION, method < 0 ? NaN : method, r.kerf, r.trim, r.rot ? 1 : 0, r.stock.length, r.parts.length])
  let i = 7
  for (const s of r.stock) {
    out[i++] = s.w
    out[i++] = s.h
    out[i++] = s.qty
  }
  for (const p of r.parts) {
    const shape = SHAPES.indexOf(p.shape)
    out[i++] = p.w
    out[i++] = p.h
    out[i++] = p.qty
    out[i++] = p.rot === 1 ? 1 : 0
    out[i++] = shape < 0 ? NaN : shape
  }
  return out
}

export function decodePackResult(d: ArrayLike<number>): PackResult {
  let i = 1
  const nSheets = d[i++]
  const nUnfit = d[i++]
  const sheets: PackedSheet[] = []
  for (let s = 0; s < nSheets; s++) {
    const stock = d[i++]
    const nPlaced = d[i++]
    const nFree = d[i++]
    const nShelves = d[i++]
    const nCuts = d[i++]
    const sheet: PackedSheet = { stock, parts: [], free: [], shelves: [], cuts: [] }
    for (let k = 0; k < nPlaced; k++, i += 7)
      sheet.parts.push({
        part: d[i],
        inst: d[i + 1],
        x: d[i + 2],
        y: d[i + 3],
        w: d[i + 4],
        h: d[i + 5],
        rotated: d[i + 6] === 1,
      })
    for (let k = 0; k < nFree; k++, i += 4) sheet.free.push({ x: d[i], y: d[i + 1], w: d[i + 2], h: d[i + 3] })
    for (let k = 0; k < nShelves; k++, i += 3) sheet.shelves.push({ x: d[i], y: d[i + 1], h: d[i + 2] })
    for (let k = 0; k < nCuts; k++, i += 5) {
      const dir = d[i]
      if (dir === 0) sheet.cuts.push({ dir: 'v', x: d[i + 1], y1: d[i + 2], y2: d[i + 3], len: d[i + 4] })
      else if (dir === 1) sheet.cuts.push({ dir: 'h', y: d[i + 1], x1: d[i + 2], x2: d[i + 3], len: d[i + 4] })
      else sheet.cuts.push({ dir: 'p', len: d[i + 4] })
    }
    sheets.push(sheet)
  }
  const unfit: PackResult['unfit'] = []
  for (let k = 0; k < nUnfit; k++, i += 2) unfit.push({ part: d[i], inst: d[i + 1] })
  return { sheets, unfit }
}

export function edgeBits(e: EdgeMap | undefined): number {
  if (!e) return 0
  return (e.G ? 1 : 0) | (e.D ? 2 : 0) | (e.L ? 4 : 0) | (e.P ? 8 : 0)
}

export function encodeFinalizeRequest(r: FinalizeRequest): Float64Array {
  // Sized first, then filled: growing a plain array for 10,000 pieces costs more than the kernel.
  let size = 4
  for (const s of r.sheets) {
    size += 10 + s.free.length * 4 + s.shelves.length * 3 + s.cuts.length
    for (const p of s.parts) size += 6 + (p.shape === 'outline' && p.outline ? p.outline.length * 2 : 0)
  }
  const out = new Float64Array(size)
  let i = 0
  const put = (v: number) => (out[i++] = v)
  put(ABI_VERSION)
  put(r.minRemnant)
  put(r.edgePrice)
  put(r.sheets.length)
  for (const s of r.sheets) {
    put(s.W)
    put(s.H)
    put(s.kerf)
    put(s.trim)
    put(s.price)
    put(s.manual ? 1 : 0)
    put(s.free.length)
    put(s.shelves.length)
    put(s.cuts.length)
    put(s.parts.length)
    for (const f of s.free) {
      put(f.x)
      put(f.y)
      put(f.w)
      put(f.h)
    }
    for (const sh of s.shelves) {
      put(sh.x)
      put(sh.y)
      put(sh.h)
    }
    for (const c of s.cuts) put(c.len)
    for (const p of s.parts) {
      const pts = p.shape === 'outline' && p.outline ? p.outline : []
      const shape = SHAPES.indexOf(p.shape)
      put(shape < 0 ? NaN : shape)
      put(p.w)
      put(p.h)
      put(p.rotated ? 1 : 0)
      put(edgeBits(p.edges))
      put(pts.length)
      for (const pt of pts) {
        put(pt.x)
        put(pt.y)
      }
    }
  }
  return out
}

export function decodeFinalizeResult(d: ArrayLike<number>): FinalizeResult {
  let i = 1
  const n = d[i++]
  const sheets: SheetFigures[] = []
  for (let s = 0; s < n; s++) {
    const f: SheetFigures = {
      area: d[i],
      used: d[i + 1],
      remArea: d[i + 2],
      cutLen: d[i + 3],
      cost: d[i + 4],
      edge: d[i + 5],
      waste: d[i + 6],
      rem: [],
    }
    const nRem = d[i + 7]
    i += 8
    for (let k = 0; k < nRem; k++, i += 4) f.rem.push({ x: d[i], y: d[i + 1], w: d[i + 2], h: d[i + 3] })
    sheets.push(f)
  }
  return {
    sheets,
    totals: {
      area: d[i],
      used: d[i + 1],
      rem: d[i + 2],
      cut: d[i + 3],
      cost: d[i + 4],
      edge: d[i + 5],
      wasteCost: d[i + 6],
    },
    wastePercent: d[i + 7],
    utilPercent: d[i + 8],
    edgeCost: d[i + 9],
    totalCost: d[i + 10],
  }
}
