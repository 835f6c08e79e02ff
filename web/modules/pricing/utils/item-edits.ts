// The working copies of a draft's items and the three lists a save sends.
import type { ItemBody, PriceListItem } from '../pricing.types'

export interface ItemDraft {
  key: string
  id: number | null
  catalog_number: string
  name: string
  variant: string
  unit: string
  unit_price: number | null
  price_with_processing: number | null
  discount_percent: number | null
  quantity_available: number | null
  removed: boolean
  error?: string
}

let nextKey = 0
const num = (v: unknown): number | null => (v === null || v === undefined || v === '' ? null : Number(v))

export function draftOf(item: PriceListItem): ItemDraft {
  return {
    key: `i${item.id}`,
    id: item.id,
    catalog_number: item.catalog_number ?? '',
    name: item.name,
    variant: item.variant ?? '',
    unit: item.unit ?? '',
    unit_price: num(item.unit_price),
    price_with_processing: num(item.price_with_processing),
    discount_percent: num(item.discount_percent),
    quantity_available: num(item.quantity_available),
    removed: false,
  }
}

export function newDraft(): ItemDraft {
  return { ...draftOf({ id: 0 } as PriceListItem), key: `n${++nextKey}`, id: null, name: '' }
}

function normalized(d: ItemDraft): ItemBody {
  const text = (s: string) => (s.trim() === '' ? null : s.trim())
  return {
    catalog_number: text(d.catalog_number),
    name: d.name.trim(),
    variant: text(d.variant),
    unit: text(d.unit),
    unit_price: d.unit_price,
    price_with_processing: d.price_with_processing,
    discount_percent: d.discount_percent,
    quantity_available: d.quantity_available,
  }
}

function sameAs(body: ItemBody, item: PriceListItem): boolean {
  const t = (v: string | null | undefined) => v ?? null
  const n = (v: unknown) => (v === null || v === undefined || v === '' ? null : Number(v))
  return (
    body.catalog_number === t(item.catalog_number) &&
    body.name === item.name &&
    body.variant === t(item.variant) &&
    body.unit === t(item.unit) &&
    n(body.unit_price) === n(item.unit_price) &&
    n(body.price_with_processing) === n(item.price_with_processing) &&
    n(body.discount_percent) === n(item.discount_percent) &&
    n(body.quantity_available) === n(item.quantity_available)
  )
}

export interface ItemChanges {
  creates: ItemBody[]
  deletes: number[]
  updates: (ItemBody & { id: number })[]
}

/** Marks nameless rows (returns null), else the creates, deletes and updates of a save. */
export function collectChanges(
  drafts: ItemDraft[],
  items: PriceListItem[],
  requiredMessage: string,
): ItemChanges | null {
  let ok = true
  for (const d of drafts) {
    d.error = !d.removed && d.name.trim() === '' ? requiredMessage : undefined
    if (d.error) ok = false
  }
  if (!ok) return null
  const byId = new Map(items.map((i) => [i.id, i]))
  const changes: ItemChanges = { creates: [], deletes: [], updates: [] }
  for (const d of drafts) {
    if (d.id === null) changes.creates.push(normalized(d))
    else if (d.removed) changes.deletes.push(d.id)
    else {
      const item = byId.get(d.id)
      const body = normalized(d)
      if (item && !sameAs(body, item)) changes.updates.push({ id: d.id, ...body })
    }
  }
  return changes
}
