// Column mapping and row checks of a price list import. Pure functions: the page
// and the tests use them on the table the worker parsed.
import { parseMoney } from '@/core/money'
import type { ItemBody } from '../pricing.types'

export const IMPORT_FIELDS = [
  'catalog_number',
  'name',
  'variant',
  'unit',
  'unit_price',
  'price_with_processing',
  'discount_percent',
  'quantity_available',
] as const
export type ImportField = (typeof IMPORT_FIELDS)[number]
/** Field → column index, or -1 when the field is not imported. */
export type ColumnMapping = Record<ImportField, number>

const SYNONYMS: Record<ImportField, string[]> = {
  name: ['nazwa', 'name', 'opis', 'towar', 'produkt', 'description', 'item'],
  catalog_number: [
    'nr kat',
    'nr katalogowy',
    'indeks',
    'index',
    'kod',
    'symbol',
    'sku',
    'catalog',
    'catalog number',
    'cat no',
  ],
  variant: ['wariant', 'wymiar', 'rozmiar', 'variant', 'size', 'finish', 'grubosc'],
  unit: ['jm', 'j.m', 'jednostka', 'unit', 'uom'],
  unit_price: ['cena', 'cena netto', 'price', 'net price', 'cena jedn', 'unit price'],
  price_with_processing: ['cena z obrobka', 'with processing', 'price with processing'],
  discount_percent: ['rabat', 'upust', 'discount'],
  quantity_available: ['stan', 'dostepnosc', 'ilosc', 'stock', 'availability'],
}

export function foldHeader(text: string): string {
  return text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/ł/g, 'l')
    .replace(/Ł/g, 'l')
    .toLowerCase()
    .replace(/[%:()]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/\.$/, '')
}

/** The first plausible column for each field, by its heading; every column is used at most once. */
export function guessMapping(headers: string[]): ColumnMapping {
  const folded = headers.map(foldHeader)
  const used = new Set<number>()
  const mapping = Object.fromEntries(IMPORT_FIELDS.map((f) => [f, -1])) as ColumnMapping
  // Exact headings first, then headings that start with a synonym ("Cena netto PLN").
  for (const exact of [true, false]) {
    for (const field of ['price_with_processing', ...IMPORT_FIELDS] as ImportField[]) {
      if (mapping[field] >= 0) continue
      const idx = folded.findIndex(
        (h, i) => !used.has(i) && SYNONYMS[field].some((s) => (exact ? h === s : h.startsWith(`${s} `))),
      )
      if (idx >= 0) {
        mapping[field] = idx
        used.add(idx)
      }
    }
  }
  return mapping
}

/**
 * A number written by a spreadsheet or a person: spaces, currency marks and "%" are
 * ignored; "1 234,50" and "1,234.50" are both 1234.5. Answers the decimal text, or
 * null when the cell is empty, or 'invalid'.
 */
export function readNumberCell(raw: string): string | null | 'invalid' {
  let s = raw.replace(/[\s\u00a0]/g, '').replace(/(zł|pln|eur|€|%)/gi, '')
  if (s === '') return null
  const lastComma = s.lastIndexOf(',')
  const lastDot = s.lastIndexOf('.')
  if (lastComma >= 0 && lastDot >= 0) {
    const decimal = lastComma > lastDot ? ',' : '.'
    const thousands = decimal === ',' ? '.' : ','
    s = s.split(thousands).join('').replace(decimal, '.')
  } else if (lastComma >= 0) {
    s = s.replace(',', '.')
  }
  const d = parseMoney(s)
  return d === null ? 'invalid' : d.toString()
}

export interface PreparedRow {
  index: number
  item: ItemBody
  errors: Partial<Record<ImportField, string>>
}

const NUMBER_RULES: Record<
  'unit_price' | 'price_with_processing' | 'discount_percent' | 'quantity_available',
  { max: number; places: number }
> = {
  unit_price: { max: 1_000_000_000, places: 4 },
  price_with_processing: { max: 1_000_000_000, places: 4 },
  discount_percent: { max: 100, places: 2 },
  quantity_available: { max: 1_000_000_000, places: 4 },
}

/** Message keys of the row checks (the same rules the server applies). */
export const ROW_ERROR_KEYS = {
  required: 'pricing.import.row-error.name-required',
  number: 'pricing.import.row-error.not-a-number',
  negative: 'pricing.import.row-error.negative',
  tooLarge: 'pricing.import.row-error.too-large',
  decimals: 'pricing.import.row-error.too-many-decimals',
  tooLong: 'pricing.import.row-error.too-long',
} as const

const TEXT_LIMITS: Record<'catalog_number' | 'name' | 'variant' | 'unit', number> = {
  catalog_number: 100,
  name: 255,
  variant: 255,
  unit: 20,
}

export function prepareRow(cells: string[], mapping: ColumnMapping, index: number): PreparedRow {
  const errors: PreparedRow['errors'] = {}
  const cell = (f: ImportField) => (mapping[f] >= 0 ? String(cells[mapping[f]] ?? '').trim() : '')
  const text = (f: keyof typeof TEXT_LIMITS) => {
    const v = cell(f)
    if ([...v].length > TEXT_LIMITS[f]) errors[f] = ROW_ERROR_KEYS.tooLong
    return v === '' ? null : v
  }
  const num = (f: keyof typeof NUMBER_RULES) => {
    const v = readNumberCell(cell(f))
    if (v === null) return null
    if (v === 'invalid') {
      errors[f] = ROW_ERROR_KEYS.number
      return null
    }
    const d = parseMoney(v)!
    if (d.isNegative()) errors[f] = ROW_ERROR_KEYS.negative
    else if (d.greaterThan(NUMBER_RULES[f].max)) errors[f] = ROW_ERROR_KEYS.tooLarge
    else if (d.decimalPlaces() > NUMBER_RULES[f].places) errors[f] = ROW_ERROR_KEYS.decimals
    return v
  }
  const name = text('name')
  if (!name && !errors.name) errors.name = ROW_ERROR_KEYS.required
  const item: ItemBody = {
    catalog_number: text('catalog_number'),
    name: name ?? '',
    variant: text('variant'),
    unit: text('unit'),
    unit_price: num('unit_price'),
    price_with_processing: num('price_with_processing'),
    discount_percent: num('discount_percent'),
    quantity_available: num('quantity_available'),
  }
  return { index, item, errors }
}

/** Rows that hold nothing at all are left out, not reported. */
export function isBlankRow(cells: string[]): boolean {
  return cells.every((c) => String(c ?? '').trim() === '')
}

/** Index of the heading row: the first of the first 15 rows where 2 or more cells name a field. */
export function findHeaderRow(rows: string[][]): number {
  for (let i = 0; i < Math.min(rows.length, 15); i++) {
    const m = guessMapping(rows[i])
    if (Object.values(m).filter((v) => v >= 0).length >= 2) return i
  }
  return 0
}
