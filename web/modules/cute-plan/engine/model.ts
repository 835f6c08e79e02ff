// The cut plan document and its parts, with the defaults of a new plan.
import type { NestShape, PackMethod } from '../nest/nest.abi'

export type MaterialKind = 'wood' | 'mdf' | 'ply' | 'glass' | 'stone' | 'custom'
export type Grain = 'x' | 'y' | 'none'
export type Shape = NestShape
export type ViewMode = 'all' | 'sheet'
export type EdgeKey = 'L' | 'P' | 'G' | 'D'
export type Edges = Record<EdgeKey, 0 | 1>

export const MATERIAL_KINDS: readonly MaterialKind[] = ['wood', 'mdf', 'ply', 'glass', 'stone', 'custom']
export const GRAINS: readonly Grain[] = ['x', 'y', 'none']
export const EDGE_KEYS: readonly EdgeKey[] = ['L', 'P', 'G', 'D']
export const METHOD_ORDER: readonly PackMethod[] = [
  'guillotine',
  'maxrects-bssf',
  'maxrects-blsf',
  'maxrects-baf',
  'shelf',
]
export const BUILTIN_PRICE: Record<MaterialKind, number> = {
  wood: 38,
  mdf: 22,
  ply: 85,
  glass: 90,
  stone: 450,
  custom: 0,
}
export const PALETTE = ['#5b8def', '#5cb85c', '#e9a23b', '#d95f7b', '#9b6fd6', '#e0803a', '#3fbfb0', '#c9b93a']
export const STANDARD_SIZES = ['2800x2070', '2500x1250', '3210x2250', '3000x1800', '2070x1200', 'custom'] as const

/** Bounds of what a plan may hold; the kernel refuses beyond them as well. */
export const LIMITS = {
  length: 1_000_000,
  qtyPerEntry: 100_000,
  pieces: 200_000,
  sheets: 100_000,
  entries: 10_000,
  text: 200,
  outlinePoints: 10_000,
} as const

export interface StockSource {
  available: number | null
  itemId: number
  listingNumber: string | null
  sku: string | null
}

export interface SheetStock {
  id: number
  name: string
  w: number
  h: number
  mat: MaterialKind
  price: number
  qty: number
  grain: Grain
  source: StockSource | null
  typeId: number | null
  typeName: string | null
}

export interface Point {
  x: number
  y: number
}

export interface PartDef {
  id: number
  shape: Shape
  name: string
  w: number
  h: number
  qty: number
  rot: 0 | 1
  edges: Edges
  color: string
  outline?: Point[]
}

export interface PartInstance {
  pid: number
  name: string
  shape: Shape
  w: number
  h: number
  rot: 0 | 1
  color: string
  edges: Edges
  inst: number
  outline?: Point[]
}

export interface PlacedPart extends PartInstance {
  x: number
  y: number
  rotated: boolean
}

export interface Rect {
  x: number
  y: number
  w: number
  h: number
}

export type CutRecord =
  | { dir: 'v'; x: number; y1: number; y2: number; len: number }
  | { dir: 'h'; y: number; x1: number; x2: number; len: number }
  | { dir: 'p'; len: number }

export interface SheetLayout {
  n: number
  stockId: number | null
  name: string
  W: number
  H: number
  mat: MaterialKind
  price: number
  grain: Grain
  kerf: number
  trim: number
  free: Rect[]
  shelves: { x: number; y: number; h: number }[]
  parts: PlacedPart[]
  cuts: CutRecord[]
  manual: boolean
  area: number
  used: number
  rem: Rect[]
  remArea: number
  cutLen: number
  cost: number
  edge: number
}

export interface ViewOptions {
  rot: boolean
  grain: boolean
  snap: boolean
  precise: boolean
  gridOn: boolean
  labels: boolean
  dims: boolean
  cutsOn: boolean
}

export interface PackSettings {
  kerf: number
  trim: number
  minRemnant: number
  edgePrice: number
  gridSize: number
  strategy: PackMethod
}

export interface ProjectLinks {
  customerId: number | null
  customerName: string | null
  orderId: number | null
  orderNumber: string | null
  quoteId: number | null
  quoteName: string | null
}

export interface CutPlanProject {
  name: string
  stock: SheetStock[]
  parts: PartDef[]
  sheets: SheetLayout[]
  unfit: PartInstance[]
  opt: ViewOptions
  settings: PackSettings
  links: ProjectLinks
  exportedRemnants: string[]
}

export interface Remnant extends Rect {
  n: number
}

export const defaultOptions = (): ViewOptions => ({
  rot: true,
  grain: true,
  snap: true,
  precise: false,
  gridOn: true,
  labels: true,
  dims: true,
  cutsOn: true,
})

export const defaultSettings = (): PackSettings => ({
  kerf: 3.2,
  trim: 10,
  minRemnant: 250,
  edgePrice: 4.5,
  gridSize: 100,
  strategy: 'guillotine',
})

export const emptyLinks = (): ProjectLinks => ({
  customerId: null,
  customerName: null,
  orderId: null,
  orderNumber: null,
  quoteId: null,
  quoteName: null,
})

export const noEdges = (): Edges => ({ L: 0, P: 0, G: 0, D: 0 })

/** Letters of the banded sides in the map's key order ("GD", "LPGD"). */
export function edgeLetters(edges: Partial<Edges> | undefined): string {
  if (!edges) return ''
  return (Object.keys(edges) as EdgeKey[]).filter((k) => EDGE_KEYS.includes(k) && edges[k] === 1).join('')
}

/** JavaScript's Math.round for the five numbers of an offcut's key. */
export function remnantKey(r: Remnant): string {
  return [r.n, r.x, r.y, r.w, r.h].map((v) => Math.round(v)).join(':')
}

export function defaultPartName(shape: Shape): string {
  return shape === 'circle'
    ? 'Koło'
    : shape === 'L'
      ? 'Kształt L'
      : shape === 'outline'
        ? 'Kształt z pomiaru'
        : 'Element'
}
