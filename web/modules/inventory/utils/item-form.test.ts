import { describe, expect, it } from 'vitest'
import {
  availableTone,
  belowMinimum,
  emptyItemForm,
  formToBody,
  groupByType,
  validateItem,
  type ItemForm,
} from './item-form'

const form = (change: Partial<ItemForm>): ItemForm => ({ ...emptyItemForm(), name: 'Płyta MDF', ...change })

describe('item form rules', () => {
  it.each([
    [{}, true, {}],
    [{ name: ' ' }, true, { name: 'inventory.validation.name-required' }],
    [{ name: 'x'.repeat(256) }, true, { name: 'inventory.validation.name-too-long' }],
    [{ quantity: '0' }, true, { quantity: 'inventory.validation.quantity-min' }],
    [{ quantity: '0' }, false, {}],
    [{ quantity: '1.5' }, true, { quantity: 'inventory.validation.quantity-number' }],
    [{ quantity: '1,5', unit: 'm2' }, true, {}],
    [{ quantity: '100001' }, true, { quantity: 'inventory.validation.quantity-max' }],
    [{ quantity: '' }, true, { quantity: 'inventory.validation.quantity-required' }],
    [
      { length: 'abc', weight: '-1', area: '100000001' },
      true,
      {
        length: 'inventory.validation.length.number',
        weight: 'inventory.validation.weight.negative',
        area: 'inventory.validation.area.max',
      },
    ],
    [{ estimated_price: '-2' }, true, { estimated_price: 'inventory.validation.estimated_price.negative' }],
    [{ price_currency: 'PL' }, true, { price_currency: 'inventory.validation.currency-length' }],
    [{ min_stock_level: '2.5' }, true, { min_stock_level: 'inventory.validation.min-number' }],
    [{ sku: 'S'.repeat(101) }, true, { sku: 'inventory.validation.sku-too-long' }],
  ] as [Partial<ItemForm>, boolean, Record<string, string>][])('%j (create: %s)', (change, creating, errors) => {
    expect(validateItem(form(change), creating)).toEqual(errors)
  })

  it('sends empty texts as null, numbers as numbers, and the kind only on create', () => {
    const body = formToBody(form({ sku: ' ', length: '2800', estimated_price: '189,5', location: '' }), false)
    expect(body).toMatchObject({ sku: null, length: 2800, estimated_price: 189.5, location: null })
    expect('kind' in body).toBe(false)
    expect(formToBody(form({}), true).kind).toBe('material')
  })

  it('sends a recovery source only for a new recovery with a source type, and checks its id', () => {
    const recovery = form({ kind: 'recovery', source_type: 'inventory_item', source_id: '12', source_notes: ' ' })
    expect(formToBody(recovery, true).source).toEqual({
      type: 'inventory_item',
      id: 12,
      operation: 'cutting',
      notes: null,
    })
    expect(formToBody({ ...recovery, kind: 'material' }, true).source).toBeUndefined()
    expect(formToBody(recovery, false).source).toBeUndefined()
    expect(validateItem({ ...recovery, source_id: 'x' }, true)).toEqual({
      source_id: 'inventory.validation.source-id-required',
    })
  })
})

describe('stock display', () => {
  it.each([
    [-2, 'danger'],
    [2, 'danger'],
    [3, 'warning'],
    [9, 'warning'],
    [10, 'primary'],
  ] as const)('available %d is %s', (n, tone) => expect(availableTone(n)).toBe(tone))

  it('marks a quantity under the minimum only', () => {
    expect(belowMinimum(2, 3)).toBe(true)
    expect(belowMinimum(3, 3)).toBe(false)
    expect(belowMinimum(2, null)).toBe(false)
  })

  it('groups items under each of their types', () => {
    const a = { id: 1, types: [{ id: 7, name: 'MDF' }] }
    const b = {
      id: 2,
      types: [
        { id: 7, name: 'MDF' },
        { id: 8, name: 'Sklejka' },
      ],
    }
    const c = { id: 3, types: [] }
    const tree = groupByType([a, b, c])
    expect(tree.groups.map((g) => [g.name, g.items.map((i) => i.id)])).toEqual([
      ['MDF', [1, 2]],
      ['Sklejka', [2]],
    ])
    expect(tree.untyped).toEqual([c])
  })
})
