// CSV of parts in, layout and labels out.
import { LIMITS, edgeLetters, type EdgeKey, type Edges, type SheetLayout } from './model'

export interface CsvPartRow {
  name: string
  w: number
  h: number
  qty: number
  rot: 0 | 1
  edges: Edges
}

export interface CsvImport {
  rows: CsvPartRow[]
  /** 1-based numbers of lines that looked like parts but were refused (bad or out-of-range numbers). */
  refused: number[]
}

const LEADING_NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)/

/**
 * A line is split at ";" and tabs; only a line with neither is split at ",".
 * So "Blat;12,5;600" reads w = 12.5 (a decimal comma is normal Polish input),
 * where splitting at every comma made it 600 pieces of 12 × 5 mm.
 */
function fieldsOf(line: string): string[] {
  if (/[;\t]/.test(line)) return line.split(/[;\t]/).map((f) => f.trim().replace(/^(-?\d+),(\d+)$/, '$1.$2'))
  return line.split(',').map((f) => f.trim())
}

function leading(field: string | undefined): number | null {
  if (field === undefined) return null
  const m = LEADING_NUMBER.exec(field.replace(/^(-?\d+),(\d+)/, '$1.$2'))
  return m ? Number(m[0]) : null
}

export function parsePartsCsv(text: string): CsvImport {
  const rows: CsvPartRow[] = []
  const refused: number[] = []
  const lines = text.split(/\r\n|\n|\r/)
  lines.forEach((raw, index) => {
    const line = raw.trim()
    if (!line) return
    const f = fieldsOf(line)
    if (f.length < 3 || leading(f[1]) === null) return // a header or a note
    const w0 = leading(f[1])
    const h0 = leading(f[2])
    const q0 = leading(f[3])
    const w = !w0 ? 600 : w0
    const h = !h0 ? 400 : h0
    const qty = !q0 ? 1 : Math.ceil(q0)
    if (!(w > 0 && w <= LIMITS.length && h > 0 && h <= LIMITS.length && qty >= 1 && qty <= LIMITS.qtyPerEntry)) {
      refused.push(index + 1)
      return
    }
    const rotField = f[4]
    const rotNumber = rotField === undefined || rotField === '' ? 1 : Number(rotField.replace(',', '.'))
    const edges: Edges = { L: 0, P: 0, G: 0, D: 0 }
    const letters = (f[5] ?? '').toUpperCase()
    for (const k of ['L', 'P', 'G', 'D'] as EdgeKey[]) if (letters.includes(k)) edges[k] = 1
    rows.push({
      name: f[0].slice(0, LIMITS.text),
      w,
      h,
      qty,
      rot: Number.isFinite(rotNumber) && rotNumber !== 0 ? 1 : 0,
      edges,
    })
  })
  return { rows, refused }
}

/**
 * One CSV cell: quoted when it holds the separator, a quote or a line break,
 * and a text that a spreadsheet would run as a formula gets a leading
 * apostrophe (numbers stay numbers).
 */
export function csvCell(value: string | number): string {
  if (typeof value === 'number') return String(value)
  let v = value
  if (/^[=+\-@\t\r]/.test(v)) v = `'${v}`
  if (/[;"\r\n]/.test(v) || v !== value) return `"${v.replace(/"/g, '""')}"`
  return v
}

const line = (cells: (string | number)[]) => cells.map(csvCell).join(';')

export function layoutCsv(sheets: SheetLayout[]): string {
  const out = ['plyta;nazwa_plyty;element;szt;x;y;szer;wys;obrot;obrzeze;ksztalt;obrys']
  for (const s of sheets)
    for (const p of s.parts)
      out.push(
        line([
          s.n,
          s.name,
          p.name,
          p.inst,
          p.x,
          p.y,
          p.w,
          p.h,
          p.rotated ? 1 : 0,
          edgeLetters(p.edges),
          p.shape,
          p.shape === 'outline' && p.outline ? p.outline.map((pt) => `${pt.x},${pt.y}`).join(' ') : '',
        ]),
      )
  return out.join('\n') + '\n'
}

export function labelsCsv(sheets: SheetLayout[], base: string): string {
  const prefix = base.slice(0, 4).toUpperCase()
  const out = ['etykieta;element;wymiar;plyta;material;kod']
  for (const s of sheets)
    s.parts.forEach((p, i) =>
      out.push(line([`${p.name} #${p.inst}`, p.name, `${p.w}x${p.h}`, `P${s.n}`, s.name, `${prefix}-${s.n}-${i + 1}`])),
    )
  return out.join('\n') + '\n'
}

/** The base of download names: the project name without path or control characters. */
export function fileBase(name: string): string {
  const clean = [...name]
    .filter((c) => c.charCodeAt(0) >= 32 && c.charCodeAt(0) !== 127 && !'/\\:*?"<>|'.includes(c))
    .join('')
    .replace(/^\.+/, '')
    .trim()
    .slice(0, 100)
  return clean || 'projekt'
}
