// Reading a plan document (a project file, a stored plan, a staged import):
// every value is checked before anything is applied, so a hostile or broken
// document is refused as a whole and never half-applied. Colours, kinds and
// numbers end up in the drawing; only values of the expected form get there.
import type { PackMethod } from '../nest/nest.abi'
import { PACK_METHODS } from '../nest/nest.abi'
import {
  GRAINS,
  LIMITS,
  MATERIAL_KINDS,
  defaultOptions,
  defaultPartName,
  defaultSettings,
  emptyLinks,
  type CutPlanProject,
  type CutRecord,
  type Edges,
  type Grain,
  type MaterialKind,
  type PartDef,
  type PartInstance,
  type PlacedPart,
  type Point,
  type Rect,
  type Shape,
  type SheetLayout,
  type SheetStock,
} from './model'

export class ProjectError extends Error {
  constructor(public readonly path: string) {
    super(`invalid-project: ${path}`)
    this.name = 'ProjectError'
  }
}

const COLOR = /^#[0-9a-fA-F]{3,8}$/
const KEY = /^\d+:-?\d+:-?\d+:\d+:\d+$/
const SHAPES: readonly Shape[] = ['rect', 'circle', 'L', 'outline']

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v)

function obj(v: unknown, path: string): Obj {
  if (!isObj(v)) throw new ProjectError(path)
  return v
}

function list(v: unknown, path: string, max: number): unknown[] {
  if (v === undefined || v === null) return []
  if (!Array.isArray(v) || v.length > max) throw new ProjectError(path)
  return v
}

/** A finite number in [min, max]; `fallback` when missing (or zero/NaN-like when `zeroIsMissing`). */
function num(o: Obj, key: string, path: string, min: number, max: number, fallback?: number): number {
  const v = o[key]
  if ((v === undefined || v === null) && fallback !== undefined) return fallback
  if (typeof v !== 'number' || !Number.isFinite(v) || v < min || v > max) throw new ProjectError(`${path}.${key}`)
  return v
}

/** A size: missing or 0 takes the default; otherwise positive and bounded. */
function size(o: Obj, key: string, path: string, fallback: number): number {
  const v = o[key]
  if (v === undefined || v === null || v === 0) return fallback
  return num(o, key, path, Number.MIN_VALUE, LIMITS.length)
}

function qty(o: Obj, key: string, path: string): number {
  const v = o[key]
  if (v === undefined || v === null || v === 0) return 1
  const q = num(o, key, path, Number.MIN_VALUE, LIMITS.qtyPerEntry)
  return Math.ceil(q)
}

function text(o: Obj, key: string, path: string, fallback: string): string {
  const v = o[key]
  if (v === undefined || v === null) return fallback
  if (typeof v !== 'string' || v.length > LIMITS.text) throw new ProjectError(`${path}.${key}`)
  return v
}

function optText(o: Obj, key: string, path: string): string | null {
  const v = o[key]
  if (v === undefined || v === null) return null
  if (typeof v === 'number' && Number.isFinite(v)) return String(v)
  if (typeof v !== 'string' || v.length > LIMITS.text) throw new ProjectError(`${path}.${key}`)
  return v
}

function optId(o: Obj, key: string, path: string): number | null {
  const v = o[key]
  if (v === undefined || v === null) return null
  if (typeof v !== 'number' || !Number.isSafeInteger(v) || v < 1) throw new ProjectError(`${path}.${key}`)
  return v
}

function oneOf<T extends string>(o: Obj, key: string, path: string, values: readonly T[], fallback: T): T {
  const v = o[key]
  if (v === undefined || v === null) return fallback
  if (typeof v !== 'string' || !values.includes(v as T)) throw new ProjectError(`${path}.${key}`)
  return v as T
}

function bool(o: Obj, key: string, path: string, fallback: boolean): boolean {
  const v = o[key]
  if (v === undefined || v === null) return fallback
  if (typeof v === 'boolean') return v
  if (v === 0 || v === 1) return v === 1
  throw new ProjectError(`${path}.${key}`)
}

function edges(v: unknown, path: string): Edges {
  const e: Edges = { L: 0, P: 0, G: 0, D: 0 }
  if (v === undefined || v === null) return e
  const o = obj(v, path)
  for (const k of Object.keys(o)) {
    if (k !== 'L' && k !== 'P' && k !== 'G' && k !== 'D') throw new ProjectError(`${path}.${k}`)
    const x = o[k]
    if (x !== 0 && x !== 1 && typeof x !== 'boolean') throw new ProjectError(`${path}.${k}`)
  }
  // Keep the document's key order: it is the order of the written letters.
  const out = {} as Edges
  for (const k of Object.keys(o) as (keyof Edges)[]) out[k] = o[k] === 1 || o[k] === true ? 1 : 0
  for (const k of ['L', 'P', 'G', 'D'] as const) if (!(k in out)) out[k] = e[k]
  return out
}

function color(o: Obj, path: string, index: number, palette: string[]): string {
  const v = o.color
  if (v === undefined || v === null) return palette[index % palette.length]
  if (typeof v !== 'string' || !COLOR.test(v)) throw new ProjectError(`${path}.color`)
  return v
}

function points(v: unknown, path: string): Point[] | undefined {
  if (v === undefined || v === null) return undefined
  const pts = list(v, path, LIMITS.outlinePoints).map((p, i) => {
    const o = obj(p, `${path}[${i}]`)
    return {
      x: num(o, 'x', `${path}[${i}]`, -LIMITS.length, LIMITS.length),
      y: num(o, 'y', `${path}[${i}]`, -LIMITS.length, LIMITS.length),
    }
  })
  return pts.length ? pts : undefined
}

function rect(v: unknown, path: string): Rect {
  const o = obj(v, path)
  const L = LIMITS.length
  return {
    x: num(o, 'x', path, -L, L),
    y: num(o, 'y', path, -L, L),
    w: num(o, 'w', path, -L, L),
    h: num(o, 'h', path, -L, L),
  }
}

const PALETTE_FALLBACK = ['#5b8def', '#5cb85c', '#e9a23b', '#d95f7b', '#9b6fd6', '#e0803a', '#3fbfb0', '#c9b93a']

function instance(v: unknown, path: string, index: number): PartInstance {
  const o = obj(v, path)
  const shape = oneOf(o, 'shape', path, SHAPES, 'rect')
  const pid = o.pid === null || o.pid === undefined ? 0 : num(o, 'pid', path, 0, Number.MAX_SAFE_INTEGER)
  const out: PartInstance = {
    pid,
    name: text(o, 'name', path, defaultPartName(shape)),
    shape,
    w: size(o, 'w', path, 600),
    h: size(o, 'h', path, 400),
    rot: o.rot === 0 || o.rot === false ? 0 : 1,
    color: color(o, path, index, PALETTE_FALLBACK),
    edges: edges(o.edges, `${path}.edges`),
    inst: Math.trunc(num(o, 'inst', path, 1, LIMITS.qtyPerEntry, 1)),
  }
  const pts = shape === 'outline' ? points(o.outline, `${path}.outline`) : undefined
  if (pts) out.outline = pts
  return out
}

function cut(v: unknown, path: string): CutRecord {
  const o = obj(v, path)
  const L = LIMITS.length
  const dir = oneOf(o, 'dir', path, ['v', 'h', 'p'] as const, 'p')
  const len = num(o, 'len', path, 0, 2 * L, 0)
  if (dir === 'v')
    return { dir, x: num(o, 'x', path, -L, L), y1: num(o, 'y1', path, -L, L), y2: num(o, 'y2', path, -L, L), len }
  if (dir === 'h')
    return { dir, y: num(o, 'y', path, -L, L), x1: num(o, 'x1', path, -L, L), x2: num(o, 'x2', path, -L, L), len }
  return { dir, len }
}

function sheet(v: unknown, path: string, settings: { kerf: number; trim: number }): SheetLayout {
  const o = obj(v, path)
  const L = LIMITS.length
  const parts: PlacedPart[] = list(o.parts, `${path}.parts`, LIMITS.pieces).map((p, i) => {
    const po = obj(p, `${path}.parts[${i}]`)
    const base = instance(po, `${path}.parts[${i}]`, i)
    return {
      ...base,
      x: num(po, 'x', `${path}.parts[${i}]`, -L, L),
      y: num(po, 'y', `${path}.parts[${i}]`, -L, L),
      rotated: bool(po, 'rotated', `${path}.parts[${i}]`, false),
    }
  })
  return {
    n: Math.trunc(num(o, 'n', path, 1, LIMITS.sheets * 10)),
    stockId: optId(o, 'stockId', path),
    name: text(o, 'name', path, ''),
    W: num(o, 'W', path, Number.MIN_VALUE, L),
    H: num(o, 'H', path, Number.MIN_VALUE, L),
    mat: oneOf<MaterialKind>(o, 'mat', path, MATERIAL_KINDS, 'wood'),
    price: num(o, 'price', path, 0, 1e9, 0),
    grain: oneOf<Grain>(o, 'grain', path, GRAINS, 'x'),
    kerf: num(o, 'kerf', path, 0, L, settings.kerf),
    trim: num(o, 'trim', path, 0, L, settings.trim),
    free: list(o.free, `${path}.free`, LIMITS.pieces * 4).map((r, i) => rect(r, `${path}.free[${i}]`)),
    shelves: list(o.shelves, `${path}.shelves`, LIMITS.pieces).map((s, i) => {
      const so = obj(s, `${path}.shelves[${i}]`)
      const p = `${path}.shelves[${i}]`
      return { x: num(so, 'x', p, -L, L), y: num(so, 'y', p, -L, L), h: num(so, 'h', p, 0, L) }
    }),
    parts,
    cuts: list(o.cuts, `${path}.cuts`, LIMITS.pieces * 4).map((c, i) => cut(c, `${path}.cuts[${i}]`)),
    manual: bool(o, 'manual', path, false),
    area: 0,
    used: 0,
    rem: list(o.rem, `${path}.rem`, LIMITS.pieces).map((r, i) => rect(r, `${path}.rem[${i}]`)),
    remArea: 0,
    cutLen: 0,
    cost: 0,
    edge: 0,
  }
}

/** Checks and normalises a plan document; throws ProjectError naming the first bad value. */
export function readProject(raw: unknown): CutPlanProject {
  const o = obj(raw, 'project')
  const settingsIn = isObj(o.settings) ? o.settings : {}
  const d = defaultSettings()
  const settings = {
    kerf: num(settingsIn, 'kerf', 'settings', 0, 1000, d.kerf),
    trim: num(settingsIn, 'trim', 'settings', 0, 100_000, d.trim),
    minRemnant: num(settingsIn, 'minRemnant', 'settings', 0, LIMITS.length, d.minRemnant),
    edgePrice: num(settingsIn, 'edgePrice', 'settings', 0, 1e6, d.edgePrice),
    gridSize: num(settingsIn, 'gridSize', 'settings', 1, 100_000, d.gridSize),
    strategy: oneOf<PackMethod>(settingsIn, 'strategy', 'settings', PACK_METHODS, d.strategy),
  }
  const optIn = isObj(o.opt) ? o.opt : {}
  const dOpt = defaultOptions()
  const opt = { ...dOpt }
  for (const k of Object.keys(dOpt) as (keyof typeof dOpt)[]) opt[k] = bool(optIn, k, 'opt', dOpt[k])

  const stock: SheetStock[] = list(o.stock, 'stock', LIMITS.entries).map((s, i) => {
    const p = `stock[${i}]`
    const so = obj(s, p)
    let source: SheetStock['source'] = null
    if (so.source !== undefined && so.source !== null) {
      const src = obj(so.source, `${p}.source`)
      const itemId = optId(src, 'itemId', `${p}.source`)
      if (itemId === null) throw new ProjectError(`${p}.source.itemId`)
      const available =
        src.available === null || src.available === undefined ? null : num(src, 'available', `${p}.source`, -1e9, 1e9)
      source = {
        available,
        itemId,
        listingNumber: optText(src, 'listingNumber', `${p}.source`),
        sku: optText(src, 'sku', `${p}.source`),
      }
    }
    return {
      id: num(so, 'id', p, 1, Number.MAX_SAFE_INTEGER),
      name: text(so, 'name', p, 'Płyta'),
      w: num(so, 'w', p, Number.MIN_VALUE, LIMITS.length),
      h: num(so, 'h', p, Number.MIN_VALUE, LIMITS.length),
      mat: oneOf<MaterialKind>(so, 'mat', p, MATERIAL_KINDS, 'wood'),
      price: num(so, 'price', p, 0, 1e9, 0),
      qty: qty(so, 'qty', p),
      grain: oneOf<Grain>(so, 'grain', p, GRAINS, 'x'),
      source,
      typeId: optId(so, 'typeId', p),
      typeName: optText(so, 'typeName', p),
    }
  })

  const parts: PartDef[] = list(o.parts, 'parts', LIMITS.entries).map((v, i) => {
    const p = `parts[${i}]`
    const po = obj(v, p)
    const shape = oneOf<Shape>(po, 'shape', p, SHAPES, 'rect')
    const w = size(po, 'w', p, 600)
    const part: PartDef = {
      id: num(po, 'id', p, 1, Number.MAX_SAFE_INTEGER),
      shape,
      name: text(po, 'name', p, defaultPartName(shape)),
      w,
      h: shape === 'circle' ? w : size(po, 'h', p, 400),
      qty: qty(po, 'qty', p),
      rot: po.rot === 0 || po.rot === false ? 0 : 1,
      edges: edges(po.edges, `${p}.edges`),
      color: color(po, p, i, PALETTE_FALLBACK),
    }
    const pts = shape === 'outline' ? points(po.outline, `${p}.outline`) : undefined
    if (pts) part.outline = pts
    return part
  })
  const ids = [...stock.map((s) => s.id), ...parts.map((p) => p.id)]
  if (!ids.every((id) => Number.isSafeInteger(id))) throw new ProjectError('ids')
  const pieces = parts.reduce((n, p) => n + p.qty, 0)
  if (pieces > LIMITS.pieces) throw new ProjectError('parts.qty')

  const sheets = list(o.sheets, 'sheets', LIMITS.sheets).map((s, i) => sheet(s, `sheets[${i}]`, settings))
  // Sheet numbers name labels and offcut keys: they must not repeat.
  const numbers = new Set(sheets.map((s) => s.n))
  if (numbers.size !== sheets.length) throw new ProjectError('sheets.n')
  const unfit = list(o.unfit, 'unfit', LIMITS.pieces).map((u, i) => instance(u, `unfit[${i}]`, i))
  const placed = sheets.reduce((n, s) => n + s.parts.length, 0)
  if (placed + unfit.length > LIMITS.pieces) throw new ProjectError('sheets.parts')

  const linksIn = isObj(o.links) ? o.links : {}
  const links = emptyLinks()
  links.customerId = optId(linksIn, 'customerId', 'links')
  links.customerName = optText(linksIn, 'customerName', 'links')
  links.orderId = optId(linksIn, 'orderId', 'links')
  links.orderNumber = optText(linksIn, 'orderNumber', 'links')
  links.quoteId = optId(linksIn, 'quoteId', 'links')
  links.quoteName = optText(linksIn, 'quoteName', 'links')

  const exportedRemnants = list(o.exportedRemnants, 'exportedRemnants', LIMITS.pieces).map((k, i) => {
    if (typeof k !== 'string' || !KEY.test(k)) throw new ProjectError(`exportedRemnants[${i}]`)
    return k
  })

  return {
    name: typeof o.name === 'string' && o.name.length <= LIMITS.text && o.name.trim() ? o.name : 'Projekt',
    stock,
    parts,
    sheets,
    unfit,
    opt,
    settings,
    links,
    exportedRemnants,
  }
}

/** Parses and checks a project file's text. */
export function parseProject(textIn: string): CutPlanProject {
  let raw: unknown
  try {
    raw = JSON.parse(textIn)
  } catch {
    throw new ProjectError('json')
  }
  return readProject(raw)
}

/** A stored plan's thumbnail sheet, or null when it does not pass the checks. */
export function readPreviewSheet(raw: unknown): SheetLayout | null {
  if (!isObj(raw)) return null
  try {
    return readProject({ sheets: [raw] }).sheets[0] ?? null
  } catch {
    return null
  }
}
