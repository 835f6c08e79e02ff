import type { InventoryItem } from '../inventory.types'
import { parseNumber } from './item-form'

/** The older materials form: a smaller field set than the item form, with its own limits. */
export interface MaterialForm {
  name: string
  sku: string
  quantity: string
  type_ids: number[]
  length: string
  width: string
  height: string
  volume: string
  weight: string
  estimated_price: string
  price_currency: string
}

export const MATERIAL_MEASURES = ['length', 'width', 'height', 'volume', 'weight', 'estimated_price'] as const
export type MaterialMeasure = (typeof MATERIAL_MEASURES)[number]

export interface MaterialBody {
  id: number | null
  name: string
  sku: string | null
  quantity: number
  type_ids: number[]
  length: number | null
  width: number | null
  height: number | null
  volume: number | null
  weight: number | null
  estimated_price: number | null
  price_currency: string
}

const MAX_MEASURE = 100_000_000
const text = (v: number | string | null | undefined) => (v === null || v === undefined ? '' : String(v))

export function emptyMaterialForm(): MaterialForm {
  return {
    name: '',
    sku: '',
    quantity: '',
    type_ids: [],
    length: '',
    width: '',
    height: '',
    volume: '',
    weight: '',
    estimated_price: '',
    price_currency: 'PLN',
  }
}

export function materialToForm(item: InventoryItem): MaterialForm {
  return {
    name: item.name,
    sku: text(item.sku),
    quantity: text(item.quantity),
    type_ids: (item.types ?? []).map((t) => t.id),
    length: text(item.length),
    width: text(item.width),
    height: text(item.height),
    volume: text(item.volume),
    weight: text(item.weight),
    estimated_price: text(item.estimated_price),
    price_currency: item.price_currency || 'PLN',
  }
}

/** Field → catalog key of the first rule it breaks. */
export function validateMaterial(f: MaterialForm): Record<string, string> {
  const e: Record<string, string> = {}
  if (!f.name.trim()) e.name = 'inventory.validation.name-required'
  else if (f.name.length > 255) e.name = 'inventory.validation.name-too-long'
  if (f.sku.length > 255) e.sku = 'inventory.validation.sku-too-long'
  const q = parseNumber(f.quantity)
  if (q === null) e.quantity = 'inventory.validation.quantity-required'
  else if (Number.isNaN(q)) e.quantity = 'inventory.validation.quantity-number'
  else if (q < 0) e.quantity = 'inventory.materials.validation.quantity-negative'
  else if (q > MAX_MEASURE) e.quantity = 'inventory.materials.validation.quantity-max'
  for (const m of MATERIAL_MEASURES) {
    const v = parseNumber(f[m])
    if (v === null) continue
    // The length is labelled as the depth on this form.
    const prefix = m === 'length' ? 'inventory.materials.validation.depth' : `inventory.validation.${m}`
    if (Number.isNaN(v)) e[m] = `${prefix}.number`
    else if (v < 0) e[m] = `${prefix}.negative`
    else if (v > MAX_MEASURE) e[m] = `${prefix}.max`
  }
  const currency = f.price_currency.trim()
  if (!currency) e.price_currency = 'inventory.validation.currency-required'
  else if (currency.length > 3) e.price_currency = 'inventory.materials.validation.currency-too-long'
  else if (currency.length < 3) e.price_currency = 'inventory.materials.validation.currency-too-short'
  return e
}

/** The whole form as the add and update calls take it (call only on a valid form). */
export function materialBody(f: MaterialForm, id: number | null): MaterialBody {
  const measure = (m: MaterialMeasure) => parseNumber(f[m])
  return {
    id,
    name: f.name.trim(),
    sku: f.sku.trim() || null,
    quantity: parseNumber(f.quantity) ?? 0,
    type_ids: [...f.type_ids],
    length: measure('length'),
    width: measure('width'),
    height: measure('height'),
    volume: measure('volume'),
    weight: measure('weight'),
    estimated_price: measure('estimated_price'),
    price_currency: f.price_currency.trim().toUpperCase(),
  }
}
