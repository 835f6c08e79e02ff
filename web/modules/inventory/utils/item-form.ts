import type { InventoryItem, ItemCondition, ItemKind } from '../inventory.types'

export const CONDITIONS: ItemCondition[] = ['new', 'like_new', 'good', 'fair', 'poor', 'for_parts']
export const MEASURES = ['length', 'width', 'height', 'weight', 'volume', 'area'] as const
export type Measure = (typeof MEASURES)[number]
export const UNITS = ['szt', 'm2', 'mb', 'kg', 'l', 'kpl']

/** A photo as the upload widget holds it: a stored photo or a temporary upload, by uuid. */
export interface ItemPhoto {
  uuid: string
  name: string
  progress: number
  status: 'uploading' | 'done' | 'error'
  error?: string
  preview_url?: string
  size?: number
}

export const MAX_PHOTOS = 20

export interface ItemForm {
  kind: ItemKind
  name: string
  sku: string
  quantity: string
  unit: string
  min_stock_level: string
  location: string
  condition: ItemCondition | null
  length: string
  width: string
  height: string
  weight: string
  volume: string
  area: string
  estimated_price: string
  price_currency: string
  description: string
  notes: string
  type_ids: number[]
  supplier_id: number | null
  photos: ItemPhoto[]
  attributes: Record<string, string>
  source_type: string
  source_id: string
  source_operation: string
  source_notes: string
}

export const SOURCE_TYPES = ['inventory_item', 'board_card', 'quote']
export const SOURCE_OPERATIONS = ['cutting', 'disassembly', 'leftover', 'reprocessing', 'return', 'other']

export interface ItemBody {
  kind?: ItemKind
  name: string
  sku: string | null
  quantity: number
  unit: string
  min_stock_level: number | null
  location: string | null
  condition: ItemCondition | null
  length: number | null
  width: number | null
  height: number | null
  weight: number | null
  volume: number | null
  area: number | null
  estimated_price: number | null
  price_currency: string
  description: string | null
  notes: string | null
  type_ids: number[]
  supplier_id: number | null
  photos: string[]
  attributes: Record<string, string>
  source?: { type: string; id: number; operation: string; notes: string | null }
}

export function emptyItemForm(): ItemForm {
  return {
    kind: 'material',
    name: '',
    sku: '',
    quantity: '1',
    unit: 'szt',
    min_stock_level: '',
    location: '',
    condition: null,
    length: '',
    width: '',
    height: '',
    weight: '',
    volume: '',
    area: '',
    estimated_price: '',
    price_currency: 'PLN',
    description: '',
    notes: '',
    type_ids: [],
    supplier_id: null,
    photos: [],
    attributes: {},
    source_type: '',
    source_id: '',
    source_operation: 'cutting',
    source_notes: '',
  }
}

const text = (v: number | string | null | undefined) => (v === null || v === undefined ? '' : String(v))

export function itemToForm(item: InventoryItem): ItemForm {
  return {
    kind: item.kind,
    name: item.name,
    sku: text(item.sku),
    quantity: text(item.quantity),
    unit: item.unit || 'szt',
    min_stock_level: text(item.min_stock_level),
    location: text(item.location),
    condition: item.condition,
    length: text(item.length),
    width: text(item.width),
    height: text(item.height),
    weight: text(item.weight),
    volume: text(item.volume),
    area: text(item.area),
    estimated_price: text(item.estimated_price),
    price_currency: item.price_currency || 'PLN',
    description: text(item.description),
    notes: text(item.notes),
    type_ids: item.types.map((t) => t.id),
    supplier_id: item.suppliers?.[0]?.id ?? item.supplier_id ?? null,
    photos: (item.photos ?? []).map((p) => ({
      uuid: p.uuid,
      name: p.name,
      progress: 100,
      status: 'done' as const,
      preview_url: p.thumb_url || p.url,
      size: p.size,
    })),
    attributes: Object.fromEntries(Object.entries(item.attributes ?? {}).map(([k, v]) => [k, String(v)])),
    source_type: '',
    source_id: '',
    source_operation: 'cutting',
    source_notes: '',
  }
}

/** A number typed with a comma or a dot; NaN when it is not one; null when empty. */
export function parseNumber(value: string): number | null {
  const t = value.trim().replace(',', '.')
  if (t === '') return null
  return /^-?\d+(\.\d+)?$/.test(t) ? Number(t) : NaN
}

/** Field → catalog key of the first rule it breaks. */
export function validateItem(f: ItemForm, creating: boolean): Record<string, string> {
  const e: Record<string, string> = {}
  if (!f.kind) e.kind = 'inventory.validation.kind-required'
  else if (f.kind !== 'material' && f.kind !== 'recovery') e.kind = 'inventory.validation.kind-invalid'
  if (!f.name.trim()) e.name = 'inventory.validation.name-required'
  else if (f.name.length > 255) e.name = 'inventory.validation.name-too-long'
  if (f.description.length > 10000) e.description = 'inventory.validation.description-too-long'
  if (f.notes.length > 5000) e.notes = 'inventory.validation.notes-too-long'
  if (f.sku.length > 100) e.sku = 'inventory.validation.sku-too-long'
  const q = parseNumber(f.quantity)
  if (q === null) e.quantity = 'inventory.validation.quantity-required'
  else if (Number.isNaN(q)) e.quantity = 'inventory.validation.quantity-number'
  else if (f.unit === 'szt' && !Number.isInteger(q)) e.quantity = 'inventory.validation.quantity-number'
  // An item may be at 0 when edited (it ran out); a new one starts with stock.
  else if (creating && q < 1) e.quantity = 'inventory.validation.quantity-min'
  else if (q < 0) e.quantity = 'inventory.validation.quantity-negative'
  else if (q > 100000) e.quantity = 'inventory.validation.quantity-max'
  for (const m of [...MEASURES, 'estimated_price'] as const) {
    const v = parseNumber(f[m])
    if (v === null) continue
    if (Number.isNaN(v)) e[m] = `inventory.validation.${m}.number`
    else if (v < 0) e[m] = `inventory.validation.${m}.negative`
    else if (v > 100000000) e[m] = `inventory.validation.${m}.max`
  }
  if (!f.price_currency) e.price_currency = 'inventory.validation.currency-required'
  else if (f.price_currency.length !== 3) e.price_currency = 'inventory.validation.currency-length'
  if (f.photos.length > MAX_PHOTOS) e.photos = 'inventory.validation.too-many-photos'
  if (f.location.length > 255) e.location = 'inventory.validation.location-too-long'
  const min = parseNumber(f.min_stock_level)
  if (min !== null) {
    if (Number.isNaN(min) || !Number.isInteger(min)) e.min_stock_level = 'inventory.validation.min-number'
    else if (min < 0) e.min_stock_level = 'inventory.validation.min-negative'
    else if (min > 100000) e.min_stock_level = 'inventory.validation.min-max'
  }
  if (creating && f.kind === 'recovery' && f.source_type) {
    const id = parseNumber(f.source_id)
    if (id === null || Number.isNaN(id) || !Number.isInteger(id) || id < 1)
      e.source_id = 'inventory.validation.source-id-required'
    if (f.source_notes.length > 5000) e.source_notes = 'inventory.validation.notes-too-long'
  }
  return e
}

export function formToBody(f: ItemForm, creating: boolean): ItemBody {
  const n = (v: string) => parseNumber(v)
  const t = (v: string) => (v.trim() === '' ? null : v.trim())
  return {
    ...(creating ? { kind: f.kind } : {}),
    name: f.name.trim(),
    sku: t(f.sku),
    quantity: n(f.quantity) ?? 0,
    unit: f.unit,
    min_stock_level: n(f.min_stock_level),
    location: t(f.location),
    condition: f.condition,
    length: n(f.length),
    width: n(f.width),
    height: n(f.height),
    weight: n(f.weight),
    volume: n(f.volume),
    area: n(f.area),
    estimated_price: n(f.estimated_price),
    price_currency: f.price_currency.toUpperCase(),
    description: t(f.description),
    notes: t(f.notes),
    type_ids: f.type_ids,
    supplier_id: f.supplier_id,
    // Finished uploads in their order; the first is the cover.
    photos: f.photos.filter((p) => p.status === 'done').map((p) => p.uuid),
    attributes: Object.fromEntries(Object.entries(f.attributes).filter(([, v]) => v.trim() !== '')),
    ...(creating && f.kind === 'recovery' && f.source_type
      ? {
          source: {
            type: f.source_type,
            id: Number(f.source_id),
            operation: f.source_operation,
            notes: f.source_notes.trim() || null,
          },
        }
      : {}),
  }
}

/** The colour of an available quantity: red below 3, amber to 9, primary from 10. */
export function availableTone(available: number): 'danger' | 'warning' | 'primary' {
  if (available < 3) return 'danger'
  if (available < 10) return 'warning'
  return 'primary'
}

/** "poniżej progu": the quantity is under the minimum stock level. */
export function belowMinimum(quantity: number | null, min: number | null): boolean {
  return quantity !== null && min !== null && !Number.isNaN(quantity) && !Number.isNaN(min) && quantity < min
}

/** Items grouped by type for the tree view; items of several types appear under each. */
export function groupByType<T extends { types: { id: number; name: string }[] }>(items: T[]) {
  const groups = new Map<number, { id: number; name: string; items: T[] }>()
  const untyped: T[] = []
  for (const item of items) {
    if (!item.types.length) untyped.push(item)
    for (const t of item.types) {
      const g = groups.get(t.id) ?? { id: t.id, name: t.name, items: [] }
      g.items.push(item)
      groups.set(t.id, g)
    }
  }
  return { groups: [...groups.values()], untyped }
}

export const FORM_SECTIONS = ['basics', 'parameters', 'pricing', 'notes', 'photos', 'label'] as const
export type FormSection = (typeof FORM_SECTIONS)[number]

/** Which sections of the add form count as filled in (the label one by its check box). */
export function sectionsDone(f: ItemForm, withLabel: boolean): Record<FormSection, boolean> {
  const has = (v: string) => v.trim() !== '' && v.replace(/<[^>]*>/g, '').trim() !== ''
  return {
    basics: has(f.name) || has(f.sku) || f.type_ids.length > 0,
    parameters: MEASURES.some((m) => has(f[m])),
    pricing: has(f.estimated_price),
    notes: has(f.description) || has(f.notes),
    photos: f.photos.length > 0,
    label: withLabel,
  }
}
