// Inventory items offered as sheets.
import { inferMaterialKind } from './materials'
import type { Grain, MaterialKind } from './model'
import type { InventoryItemRow } from '../cute-plan.provider'

export interface CatalogEntry {
  itemId: number
  name: string
  w: number
  h: number
  mat: MaterialKind
  grain: Grain
  price: number
  available: number
  kind: string | null
  listingNumber: string | null
  sku: string | null
  typeId: number | null
  typeName: string | null
  label: string
}

const SKIPPED = new Set(['damaged', 'sold', 'used_up'])
const positive = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0)

export function catalogEntries(items: InventoryItemRow[]): CatalogEntry[] {
  const out: CatalogEntry[] = []
  for (const item of items) {
    if (item.status && SKIPPED.has(item.status)) continue
    const length = positive(item.length)
    const width = positive(item.width)
    let w: number
    let h: number
    if (length > 0 && width > 0) [w, h] = [length, width]
    else [w, h] = [length, width, positive(item.height)].sort((a, b) => b - a)
    if (w < 50 || h < 50) continue
    const type = item.types?.[0] ?? null
    const mat = type ? inferMaterialKind(type.slug, type.name) : 'custom'
    const converted = item.estimated_price_converted?.amount
    const estimated = typeof converted === 'number' ? converted : Number(item.estimated_price)
    const area = (w * h) / 1_000_000
    const price = area > 0 && Number.isFinite(estimated) ? Math.round((estimated / area) * 100) / 100 : 0
    const available = Number(item.available_quantity ?? item.quantity ?? 0) || 0
    const code = item.sku || item.listing_number
    out.push({
      itemId: item.id,
      name: item.name,
      w,
      h,
      mat,
      grain: mat === 'custom' || mat === 'glass' || mat === 'stone' ? 'none' : 'x',
      price,
      available,
      kind: item.kind ?? null,
      listingNumber: item.listing_number ?? null,
      sku: item.sku ?? null,
      typeId: type?.id ?? null,
      typeName: type?.name ?? null,
      label: `${item.name} · ${w}×${h} mm · ${available} szt.${code ? ` · ${code}` : ''}`,
    })
  }
  return out
}
