// The shared pricing case table, also run by the server's money tests.
import { describe, expect, it } from 'vitest'
import {
  applyDiscount,
  changePercent,
  grossOf,
  isPriceChanged,
  lineValue,
  minorUnitDigits,
  money,
  netOfGross,
  parseMoney,
  roundMoney,
  toFixed,
  totalsOf,
  vatOf,
  vatRateOfCode,
} from './money'
import table from '../../../server/tests/data/pricing_cases.json'

interface EstimateLine {
  quantity: string
  unit_price: string
  margin_percent: string
  discount_percent: string
  vat: string
  net?: string
  vat_amount?: string
  gross?: string
}
interface Cases {
  rounding: { value: string; places: number; half_up: string; half_even: string }[]
  vat: { price: string; rate: string; quantity: string; gross: string; vat: string }[]
  net_of_gross: { gross: string; rate: string; net: string }[]
  discount: { price: string; percent: string; result: string }[]
  change_percent: { before: string; after: string; percent: string | null }[]
  price_delta: { before: string; after: string; changed: boolean }[]
  vat_codes: { code: string; rate: string }[]
  estimates: { name: string; currency: string; lines: EstimateLine[]; net: string; vat: string; gross: string }[]
}

const cases = table as unknown as Cases

describe('shared pricing cases', () => {
  it.each(cases.rounding)('rounds $value to $places places', (c) => {
    expect(toFixed(c.value, c.places, 'half-up')).toBe(c.half_up)
    expect(toFixed(c.value, c.places, 'half-even')).toBe(c.half_even)
  })

  it.each(cases.vat)('VAT of $price × $quantity at $rate', (c) => {
    const net = money(c.price).times(money(c.quantity))
    expect(grossOf(net, c.rate).equals(money(c.gross))).toBe(true)
    expect(vatOf(net, c.rate).equals(money(c.vat))).toBe(true)
  })

  it.each(cases.net_of_gross)('net of gross $gross at $rate', (c) => {
    expect(netOfGross(c.gross, c.rate, 2).toFixed(2)).toBe(c.net)
  })

  it.each(cases.vat_codes)('VAT code $code', (c) => {
    expect(vatRateOfCode(c.code).equals(money(c.rate))).toBe(true)
  })

  it('discounts, change percents and price deltas', () => {
    for (const c of cases.discount) expect(applyDiscount(c.price, c.percent).equals(money(c.result))).toBe(true)
    for (const c of cases.change_percent) {
      const p = changePercent(c.before, c.after)
      if (c.percent === null) expect(p).toBeNull()
      else expect(p?.equals(money(c.percent))).toBe(true)
    }
    for (const c of cases.price_delta) expect(isPriceChanged(c.before, c.after)).toBe(c.changed)
  })

  it.each(cases.estimates)('estimate: $name', (c) => {
    const lines = c.lines.map((l) => ({ ...l, vat_rate: vatRateOfCode(l.vat) }))
    for (const l of lines) {
      if (l.net === undefined) continue
      const v = lineValue(l)
      expect(v.net.equals(money(l.net))).toBe(true)
      expect(v.vat.equals(money(l.vat_amount))).toBe(true)
      expect(v.gross.equals(money(l.gross))).toBe(true)
    }
    const t = totalsOf(lines)
    const places = minorUnitDigits(c.currency)
    expect(roundMoney(t.net, c.currency).toFixed(places)).toBe(c.net)
    expect(roundMoney(t.vat, c.currency).toFixed(places)).toBe(c.vat)
    expect(roundMoney(t.gross, c.currency).toFixed(places)).toBe(c.gross)
  })
})

describe('money parsing', () => {
  it('reads numbers by their text and refuses anything else', () => {
    expect(money(0.1).plus(money(0.2)).toString()).toBe('0.3')
    expect(money('').isZero()).toBe(true)
    expect(money('12 zł').isZero()).toBe(true)
    expect(parseMoney('1e5')).toBeNull()
    expect(parseMoney(' 3.50 ')?.toString()).toBe('3.5')
    expect(parseMoney(Number.NaN)).toBeNull()
  })
})
