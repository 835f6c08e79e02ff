import { describe, expect, it } from 'vitest'
import type { PriceListItem } from '../pricing.types'
import { collectChanges, draftOf, newDraft } from './item-edits'

const item = (patch: Partial<PriceListItem>): PriceListItem => ({
  id: 1,
  catalog_number: null,
  name: 'Granit',
  variant: null,
  unit: 'm2',
  unit_price: 10,
  price_with_processing: null,
  discount_percent: null,
  quantity_available: null,
  effective_price: 10,
  inventory_item: null,
  ...patch,
})

describe('item edits', () => {
  it('sends nothing for an untouched table and the whole row for one changed price', () => {
    const items = [item({}), item({ id: 2, name: 'Marmur', unit_price: '0.0125' as unknown as number })]
    const drafts = items.map(draftOf)
    expect(collectChanges(drafts, items, 'req')).toEqual({ creates: [], deletes: [], updates: [] })
    drafts[0].unit_price = 11
    expect(collectChanges(drafts, items, 'req')?.updates).toEqual([
      {
        id: 1,
        catalog_number: null,
        name: 'Granit',
        variant: null,
        unit: 'm2',
        unit_price: 11,
        price_with_processing: null,
        discount_percent: null,
        quantity_available: null,
      },
    ])
  })

  it('refuses a nameless new row and lets the save through once it is gone', () => {
    const items = [item({})]
    const drafts = [...items.map(draftOf), newDraft()]
    expect(collectChanges(drafts, items, 'Item name is required')).toBeNull()
    expect(drafts[1].error).toBe('Item name is required')
    drafts[0].removed = true
    expect(collectChanges(drafts.slice(0, 1), items, 'req')).toEqual({ creates: [], deletes: [1], updates: [] })
  })
})
