import { describe, expect, it } from 'vitest'
import { emptyItemForm, type ItemForm } from './item-form'
import { itemChanges } from './item-changes'

const form = (patch: Partial<ItemForm> = {}): ItemForm => ({ ...emptyItemForm(), name: 'Płyta MDF', ...patch })

describe('itemChanges', () => {
  it('ignores what only looks different', () => {
    const before = form({ quantity: '5', width: '1200', type_ids: [3, 1], description: '', notes: '' })
    const after = form({ quantity: '5.0', width: '1200,0', type_ids: [1, 3], description: '<p></p>', notes: '  ' })
    expect(itemChanges(before, after)).toEqual([])
  })

  it('lists real changes in form order with their sections', () => {
    const before = form({ quantity: '5', supplier_id: null, estimated_price: '', type_ids: [1] })
    const after = form({ quantity: '7', supplier_id: 4, estimated_price: '120', type_ids: [1, 2] })
    const changes = itemChanges(before, after)
    expect(changes.map((c) => [c.field, c.section, c.before, c.after])).toEqual([
      ['quantity', 'basics', '5', '7'],
      ['supplier_id', 'basics', '', '4'],
      ['type_ids', 'basics', '1', '1,2'],
      ['estimated_price', 'pricing', '', '120'],
    ])
  })
})
