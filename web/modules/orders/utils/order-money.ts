// The creator's net preview in exact decimals: quantity × net price less the row
// discount, rounded half up to grosze (3 × 1.005 gives 3.02, not 3.01).
import DecimalBase from 'decimal.js'

// Enough digits for the largest quantity × price the form allows, exactly.
const Decimal = DecimalBase.clone({ precision: 50 })
type Decimal = InstanceType<typeof Decimal>

function toDecimal(value: unknown): Decimal | null {
  if (value === null || value === undefined || value === '') return null
  try {
    const d = new Decimal(typeof value === 'string' ? value.replace(',', '.').trim() : (value as number))
    return d.isFinite() ? d : null
  } catch {
    return null
  }
}

export function rowNet(quantity: unknown, unitPrice: unknown, discountPercent: unknown): string {
  const q = toDecimal(quantity)
  const p = toDecimal(unitPrice)
  if (!q || !p || q.isZero() || p.isZero()) return '0.00'
  let net = q.times(p)
  const d = toDecimal(discountPercent)
  if (d && d.greaterThan(0)) net = net.times(new Decimal(100).minus(d)).dividedBy(100)
  return net.toDecimalPlaces(2, Decimal.ROUND_HALF_UP).toFixed(2)
}

/** Paid share of the gross total: 0 when nothing is due, else at most 100, rounded. */
export function paidPercent(paid: string | number, total: string | number): number {
  const t = toDecimal(total)
  const p = toDecimal(paid)
  if (!t || !p || t.lessThanOrEqualTo(0)) return 0
  return Math.min(100, p.dividedBy(t).times(100).toDecimalPlaces(0, Decimal.ROUND_HALF_UP).toNumber())
}

/** Sum of decimal strings, as a decimal string with two places. */
export function sumAmounts(values: (string | number | null | undefined)[]): string {
  return values.reduce<Decimal>((acc, v) => acc.plus(toDecimal(v) ?? 0), new Decimal(0)).toFixed(2)
}

export const isNumeric = (value: unknown) => toDecimal(value) !== null
