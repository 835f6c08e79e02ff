import { describe, expect, it } from 'vitest'
import type { InventoryItem } from '../inventory.types'
import { emptyMaterialForm, materialBody, materialToForm, validateMaterial, type MaterialForm } from './material-form'

const form = (change: Partial<MaterialForm>): MaterialForm => ({
  ...emptyMaterialForm(),
  name: 'Płyta MDF 18',
  quantity: '3',
  ...change,
})

describe('materials form rules', () => {
  it.each([
    [{}, {}],
    [{ name: '  ' }, { name: 'inventory.validation.name-required' }],
    [{ name: 'x'.repeat(256) }, { name: 'inventory.validation.name-too-long' }],
    // The older form allows a longer SKU than the item form and an empty stock.
    [{ sku: 'S'.repeat(255), quantity: '0' }, {}],
    [{ sku: 'S'.repeat(256) }, { sku: 'inventory.validation.sku-too-long' }],
    [{ quantity: '' }, { quantity: 'inventory.validation.quantity-required' }],
    [{ quantity: 'dużo' }, { quantity: 'inventory.validation.quantity-number' }],
    [{ quantity: '-1' }, { quantity: 'inventory.materials.validation.quantity-negative' }],
    [{ quantity: '100000000' }, {}],
    [{ quantity: '100000001' }, { quantity: 'inventory.materials.validation.quantity-max' }],
    [
      { length: 'abc', width: '-1', volume: '100000001', weight: '2,5', height: '' },
      {
        length: 'inventory.materials.validation.depth.number',
        width: 'inventory.validation.width.negative',
        volume: 'inventory.validation.volume.max',
      },
    ],
    [{ length: '-3' }, { length: 'inventory.materials.validation.depth.negative' }],
    [{ estimated_price: '-0.01' }, { estimated_price: 'inventory.validation.estimated_price.negative' }],
    [{ estimated_price: 'x' }, { estimated_price: 'inventory.validation.estimated_price.number' }],
    [{ price_currency: '' }, { price_currency: 'inventory.validation.currency-required' }],
    [{ price_currency: 'PL' }, { price_currency: 'inventory.materials.validation.currency-too-short' }],
    [{ price_currency: 'PLNN' }, { price_currency: 'inventory.materials.validation.currency-too-long' }],
  ] as [Partial<MaterialForm>, Record<string, string>][])('%j', (change, errors) => {
    expect(validateMaterial(form(change))).toEqual(errors)
  })
})

describe('what the materials form sends', () => {
  it('sends the whole field set: numbers parsed, empty measures and SKU as null', () => {
    const body = materialBody(
      form({
        name: ' Sklejka 18 ',
        sku: ' ',
        quantity: '4',
        type_ids: [3, 5],
        length: '2500',
        width: '1250,5',
        estimated_price: '189.90',
        price_currency: 'eur',
      }),
      null,
    )
    expect(body).toEqual({
      id: null,
      name: 'Sklejka 18',
      sku: null,
      quantity: 4,
      type_ids: [3, 5],
      length: 2500,
      width: 1250.5,
      height: null,
      volume: null,
      weight: null,
      estimated_price: 189.9,
      price_currency: 'EUR',
    })
  })

  it('an edit starts from the item and sends its id', () => {
    const item = {
      id: 12,
      name: 'Blat dębowy',
      sku: null,
      quantity: 2,
      types: [{ id: 4, name: 'Drewno', slug: 'drewno', color: null }],
      length: 3000,
      width: 600,
      height: 40,
      volume: null,
      weight: null,
      estimated_price: 820,
      price_currency: 'PLN',
    } as unknown as InventoryItem
    const f = materialToForm(item)
    expect(f).toMatchObject({ sku: '', quantity: '2', type_ids: [4], volume: '', estimated_price: '820' })
    expect(materialBody(f, item.id)).toMatchObject({ id: 12, sku: null, length: 3000, height: 40, volume: null })
  })
})
