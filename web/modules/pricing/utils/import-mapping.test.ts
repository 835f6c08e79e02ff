import { describe, expect, it } from 'vitest'
import { findHeaderRow, guessMapping, prepareRow, readNumberCell, ROW_ERROR_KEYS } from './import-mapping'

describe('import mapping', () => {
  it('guesses columns from Polish and English headings, each column once', () => {
    const m = guessMapping(['Indeks', 'Nazwa', 'Wymiar', 'J.m.', 'Cena netto PLN', 'Cena z obróbką', 'Rabat %'])
    expect(m).toMatchObject({
      catalog_number: 0,
      name: 1,
      variant: 2,
      unit: 3,
      unit_price: 4,
      price_with_processing: 5,
      discount_percent: 6,
      quantity_available: -1,
    })
    expect(findHeaderRow([['Cennik 2026'], [], ['Nazwa', 'Cena']])).toBe(2)
  })

  it.each([
    ['1 234,50', '1234.5'],
    ['1,234.50', '1234.5'],
    ['1.234,5 zł', '1234.5'],
    ['12,5%', '12.5'],
    ['', null],
    ['gratis', 'invalid'],
    ['=1+1', 'invalid'],
  ])('reads %s', (raw, expected) => {
    expect(readNumberCell(raw)).toBe(expected)
  })

  it('reports every broken cell of a row and keeps exact decimals', () => {
    const m = guessMapping(['Nazwa', 'Cena', 'Rabat'])
    const ok = prepareRow(['Granit', '0,1', '5'], m, 0)
    expect(ok.errors).toEqual({})
    expect(ok.item).toMatchObject({ name: 'Granit', unit_price: '0.1', discount_percent: '5' })
    const bad = prepareRow(['', '-3', '150'], m, 1)
    expect(bad.errors).toEqual({
      name: ROW_ERROR_KEYS.required,
      unit_price: ROW_ERROR_KEYS.negative,
      discount_percent: ROW_ERROR_KEYS.tooLarge,
    })
    expect(prepareRow(['X', '1.23456', ''], m, 2).errors.unit_price).toBe(ROW_ERROR_KEYS.decimals)
  })
})
