/**
 * Exact money arithmetic for every screen that prices something (price lists,
 * calculations, quotes, orders). The server's `core/money` module computes the
 * same values; `server/tests/data/pricing_cases.json` is run by both sides.
 *
 * Values are `Money` (a decimal.js instance with 60 significant digits, so
 * products of prices, quantities and percents stay exact). Nothing rounds
 * inside a computation; round only what is shown or compared:
 *
 *   money('19.99')                 parse a number or decimal text (empty/invalid → 0)
 *   roundMoney(x, 'PLN')           half away from zero to the currency's minor unit
 *   roundTo(x, 2, 'half-even')     explicit places and rule ('half-up' | 'half-even')
 *   grossOf(net, rate)             net × (1 + rate)      rate is a fraction: 0.23
 *   vatOf(net, rate)               net × rate
 *   netOfGross(gross, rate, 2)     gross ÷ (1 + rate), rounded half-up to 2 places
 *   applyDiscount(p, pct)          p × (1 − pct/100)
 *   applyMarkup(p, pct)            p × (1 + pct/100)     a mark-up on cost
 *   changePercent(old, new)        (new − old) ÷ old × 100, 2 places; null when old is 0
 *   isPriceChanged(old, new)       |new − old| ≥ 0.005, compared exactly
 *   lineValue / totalsOf           the estimate line engine: q × p × (1+m/100) × (1−d/100), VAT, gross
 *   vatRateOfCode('VAT_23')        0.23; the bare keys "23", "8", "5", "0", "zw", "np" too; unknown → 0
 */
import Decimal from 'decimal.js'

export const Money = Decimal.clone({ precision: 60, rounding: Decimal.ROUND_HALF_UP })
export type Money = InstanceType<typeof Money>
export type MoneyInput = Money | number | string | null | undefined
export type RoundingRule = 'half-up' | 'half-even'

const ZERO = new Money(0)
const ONE = new Money(1)
const HUNDRED = new Money(100)

/** A decimal from a number or decimal text; empty, null or unreadable input counts as 0. */
export function money(value: MoneyInput): Money {
  if (value instanceof Money) return value
  if (value === null || value === undefined || value === '') return ZERO
  if (typeof value === 'number') return Number.isFinite(value) ? new Money(String(value)) : ZERO
  const text = value.trim()
  return /^[+-]?(\d+\.?\d*|\.\d+)$/.test(text) ? new Money(text) : ZERO
}

/** A decimal, or null when the input is empty or not a plain decimal number. */
export function parseMoney(value: unknown): Money | null {
  if (typeof value === 'number') return Number.isFinite(value) ? new Money(String(value)) : null
  if (typeof value !== 'string') return null
  const text = value.trim()
  return /^[+-]?(\d+\.?\d*|\.\d+)$/.test(text) ? new Money(text) : null
}

const ZERO_DECIMAL_CURRENCIES = new Set(['JPY', 'KRW', 'ISK', 'CLP', 'VND'])

export function minorUnitDigits(currency: string): number {
  return ZERO_DECIMAL_CURRENCIES.has(currency.toUpperCase()) ? 0 : 2
}

export function roundTo(value: MoneyInput, places: number, rule: RoundingRule = 'half-up'): Money {
  return money(value).toDecimalPlaces(places, rule === 'half-up' ? Decimal.ROUND_HALF_UP : Decimal.ROUND_HALF_EVEN)
}

export function roundMoney(value: MoneyInput, currency: string, rule: RoundingRule = 'half-up'): Money {
  return roundTo(value, minorUnitDigits(currency), rule)
}

/** Fixed-point text with exactly `places` decimals, e.g. "209.00". */
export function toFixed(value: MoneyInput, places: number, rule: RoundingRule = 'half-up'): string {
  return roundTo(value, places, rule).toFixed(places)
}

/** A plain number for formatters (after the exact work is done). */
export function toNumber(value: MoneyInput): number {
  return money(value).toNumber()
}

export const grossOf = (net: MoneyInput, rate: MoneyInput): Money => money(net).times(ONE.plus(money(rate)))
export const vatOf = (net: MoneyInput, rate: MoneyInput): Money => money(net).times(money(rate))
export const netOfGross = (gross: MoneyInput, rate: MoneyInput, places = 2): Money =>
  money(gross)
    .dividedBy(ONE.plus(money(rate)))
    .toDecimalPlaces(places, Decimal.ROUND_HALF_UP)
export const applyDiscount = (price: MoneyInput, percent: MoneyInput): Money =>
  money(price).times(ONE.minus(money(percent).dividedBy(HUNDRED)))
export const applyMarkup = (price: MoneyInput, percent: MoneyInput): Money =>
  money(price).times(ONE.plus(money(percent).dividedBy(HUNDRED)))

export function changePercent(before: MoneyInput, after: MoneyInput): Money | null {
  const b = money(before)
  if (b.isZero()) return null
  return money(after).minus(b).times(HUNDRED).dividedBy(b).toDecimalPlaces(2, Decimal.ROUND_HALF_UP)
}

const PRICE_STEP = new Money('0.005')

/** Whether a price moved by at least half a grosz; both values must be present. */
export function isPriceChanged(before: MoneyInput, after: MoneyInput): boolean {
  if (before === null || before === undefined || before === '' || after === null || after === undefined || after === '')
    return false
  return money(after).minus(money(before)).abs().greaterThanOrEqualTo(PRICE_STEP)
}

const VAT_CODES: Record<string, string> = {
  VAT_23: '0.23',
  VAT_8: '0.08',
  VAT_5: '0.05',
  VAT_0: '0',
  '23': '0.23',
  '8': '0.08',
  '5': '0.05',
  '0': '0',
  zw: '0',
  np: '0',
}

export function vatRateOfCode(code: string | null | undefined): Money {
  const rate = code ? VAT_CODES[code] : undefined
  return rate === undefined ? ZERO : new Money(rate)
}

export interface PricedLine {
  quantity: MoneyInput
  unit_price: MoneyInput
  margin_percent?: MoneyInput
  discount_percent?: MoneyInput
  /** VAT rate as a fraction. */
  vat_rate: MoneyInput
}

export interface LineValue {
  net: Money
  vat: Money
  gross: Money
}

/** net = q × p × (1 + m/100) × (1 − d/100); vat = net × rate; gross = net + vat. Exact. */
export function lineValue(line: PricedLine): LineValue {
  const net = applyDiscount(
    applyMarkup(money(line.quantity).times(money(line.unit_price)), line.margin_percent),
    line.discount_percent,
  )
  const vat = net.times(money(line.vat_rate))
  return { net, vat, gross: net.plus(vat) }
}

export function totalsOf(lines: PricedLine[]): LineValue {
  let net = ZERO
  let vat = ZERO
  for (const line of lines) {
    const v = lineValue(line)
    net = net.plus(v.net)
    vat = vat.plus(v.vat)
  }
  return { net, vat, gross: net.plus(vat) }
}
