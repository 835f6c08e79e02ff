// A sheet's pieces as a handful of SVG paths (one for the shapes, one per part colour,
// one for the banded sides, one for the remnants) instead of several elements per
// piece: hundreds of miniatures stay cheap to build and to paint.
import type { PlacedPart, Rect } from './model'

export interface SheetPaths {
  shapes: string
  tints: { color: string; d: string }[]
  bands: string
  remnants: string
}

const n = (v: number) => Math.round(v * 10) / 10

function shapePath(p: PlacedPart): string {
  const { x, y, w, h } = p
  if (p.shape === 'circle') {
    const r = n(w / 2)
    return `M${n(x)} ${n(y + h / 2)}a${r} ${r} 0 1 0 ${n(w)} 0a${r} ${r} 0 1 0 ${n(-w)} 0z`
  }
  if (p.shape === 'L') return `M${n(x)} ${n(y)}h${n(w)}v${n(h / 2)}h${n(-w / 2)}v${n(h / 2)}h${n(-w / 2)}z`
  if (p.shape === 'outline' && p.outline?.length)
    return `M${p.outline.map((pt) => `${n(x + pt.x)} ${n(y + pt.y)}`).join('L')}z`
  return `M${n(x)} ${n(y)}h${n(w)}v${n(h)}h${n(-w)}z`
}

/** Banded sides as drawn: a turned piece's top band runs on its placed right side. */
export function bandSides(p: PlacedPart): { x1: number; y1: number; x2: number; y2: number }[] {
  const e = p.edges
  const top = p.rotated ? e.L : e.G
  const bottom = p.rotated ? e.P : e.D
  const left = p.rotated ? e.D : e.L
  const right = p.rotated ? e.G : e.P
  const out: { x1: number; y1: number; x2: number; y2: number }[] = []
  if (top) out.push({ x1: 0, y1: 0, x2: p.w, y2: 0 })
  if (bottom) out.push({ x1: 0, y1: p.h, x2: p.w, y2: p.h })
  if (left) out.push({ x1: 0, y1: 0, x2: 0, y2: p.h })
  if (right) out.push({ x1: p.w, y1: 0, x2: p.w, y2: p.h })
  return out
}

const rectPath = (r: { x: number; y: number; w: number; h: number }) =>
  `M${n(r.x)} ${n(r.y)}h${n(r.w)}v${n(r.h)}h${n(-r.w)}z`

export function sheetPaths(sheet: { parts: readonly PlacedPart[]; rem: readonly Rect[] }): SheetPaths {
  const shapes: string[] = []
  const bands: string[] = []
  const byColor = new Map<string, string[]>()
  for (const p of sheet.parts) {
    const d = shapePath(p)
    shapes.push(d)
    const list = byColor.get(p.color)
    if (list) list.push(d)
    else byColor.set(p.color, [d])
    for (const b of bandSides(p)) bands.push(`M${n(p.x + b.x1)} ${n(p.y + b.y1)}L${n(p.x + b.x2)} ${n(p.y + b.y2)}`)
  }
  return {
    shapes: shapes.join(''),
    tints: [...byColor].map(([color, ds]) => ({ color, d: ds.join('') })),
    bands: bands.join(''),
    remnants: sheet.rem.map(rectPath).join(''),
  }
}
