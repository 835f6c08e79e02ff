import { describe, expect, it } from 'vitest'
import { roundMoney, vatRateOfCode, money } from '@/core/money'
import table from '../../../../server/tests/data/pricing_cases.json'
import {
  analyseBudget,
  blankRow,
  estimateTotals,
  isBlank,
  normalizeRows,
  rowFromPriceListItem,
  rowsFromInit,
  toCalculationBody,
  type EstimateItem,
} from './estimate-engine'

const rateOf = (code: string) => vatRateOfCode(code)
const row = (patch: Partial<EstimateItem>): EstimateItem => ({ ...blankRow(), ...patch })

describe('estimate engine', () => {
  it('prices the shared estimate cases like the server', () => {
    for (const c of table.estimates) {
      const rows = c.lines.map((l) =>
        row({
          name: 'x',
          quantity: Number(l.quantity),
          unit_price: Number(l.unit_price),
          margin_percent: Number(l.margin_percent),
          discount_percent: Number(l.discount_percent),
          vat_rate: l.vat,
        }),
      )
      const t = estimateTotals(rows, rateOf)
      expect([roundMoney(t.net, c.currency).toString(), roundMoney(t.gross, c.currency).toString()]).toEqual([
        money(c.net).toString(),
        money(c.gross).toString(),
      ])
    }
  })

  it('keeps exactly one trailing blank row', () => {
    const typed = normalizeRows([row({ name: 'Blat' })])
    expect(typed).toHaveLength(2)
    expect(isBlank(typed[1])).toBe(true)
    typed[0].name = ''
    expect(normalizeRows(typed)).toHaveLength(1)
    expect(normalizeRows([blankRow(), row({ name: 'A' }), blankRow(), blankRow()]).map((r) => r.name)).toEqual([
      'A',
      '',
    ])
  })

  it('compares the budget on rounded amounts and refuses a verdict without a rate', () => {
    // The exact fit of the shared cases: 100 % and no excess.
    const fit = analyseBudget(1265.82, 'PLN', money('1265.82'), 'PLN', null)
    expect(fit).toMatchObject({ exceeds: false, usage: 100, tone: 'warning', difference: 0 })
    // 1000 EUR at 4.3 against 4300 PLN is 100 % usage.
    expect(analyseBudget(1000, 'EUR', money(4300), 'PLN', 4.3)).toMatchObject({
      usage: 100,
      exceeds: false,
      difference: 0,
    })
    expect(analyseBudget(1000, 'EUR', money(4301), 'PLN', 4.3)).toMatchObject({ exceeds: true, tone: 'danger' })
    expect(analyseBudget(1000, 'EUR', money(4300), 'PLN', null)).toMatchObject({
      comparable: false,
      difference: null,
      usage: null,
    })
    expect(analyseBudget(1000, 'EUR', money(4300), 'PLN', 0)).toMatchObject({ comparable: false })
  })

  it('builds the calculation body from the non-blank rows', () => {
    const body = toCalculationBody(
      [
        row({ name: ' Blat ', quantity: null, unit_price: null, margin_percent: 10, price_list_item_id: 4 }),
        blankRow(),
      ],
      {
        name: '  ',
        currency: 'PLN',
        margin: 0,
        clientBudget: null,
        clientBudgetCurrency: '',
      },
    )
    expect(body).toEqual({
      name: null,
      currency: 'PLN',
      items: [
        {
          name: 'Blat',
          quantity: 1,
          unit_price: 0,
          discount_percent: 0,
          margin_percent: 10,
          vat_rate: 'VAT_23',
          sort_order: 0,
          price_list_item_id: 4,
          unit: 'm2',
        },
      ],
    })
    expect(
      rowsFromInit({ margin: 5, items: [{ name: 'A', price: 10 }, { name: '' }] }).map((r) => [
        r.name,
        r.margin_percent,
        r.unit_price,
      ]),
    ).toEqual([
      ['A', 5, 10],
      ['', 5, null],
    ])
  })

  it('does not discount an effective price twice', () => {
    const r = rowFromPriceListItem(
      { id: 1, name: 'Granit', unit: null, unit_price: 100, effective_price: 90, discount_percent: 10 },
      0,
    )
    expect([r.unit_price, r.discount_percent, r.unit]).toEqual([90, 0, 'm2'])
    const plain = rowFromPriceListItem(
      { id: 1, name: 'Granit', unit: 'mb', unit_price: 100, effective_price: null, discount_percent: 10 },
      0,
    )
    expect([plain.unit_price, plain.discount_percent]).toEqual([100, 10])
  })
})
