import type { RouteLocationRaw } from 'vue-router'
import type { Label } from '../labels.types'

/** Where a label's object opens, or null for objects without a page. */
export function labelObjectRoute(label: Pick<Label, 'labelable_type' | 'labelable_id'>): RouteLocationRaw | null {
  const id = String(label.labelable_id)
  switch (label.labelable_type) {
    case 'inventory_item':
      return { name: 'view-inventory-item-page', params: { itemId: id } }
    case 'order':
      return { name: 'order-detail-page', params: { orderId: id } }
    default:
      return null
  }
}

/** The "Open …" text key of the object link. */
export function openObjectKey(type: string): string {
  const keys: Record<string, string> = {
    inventory_item: 'labels.detail.open-item',
    maintenance_asset: 'labels.detail.open-asset',
    renting_equipment: 'labels.detail.open-equipment',
    order: 'labels.detail.open-order',
  }
  return keys[type] ?? 'labels.detail.open-object'
}
