import { describe, expect, it } from 'vitest'
import type { QuoteSummary } from '../quotes.types'
import {
  columnTotal,
  formatCooldown,
  cooldownLeft,
  measurementAt,
  pdfFileName,
  statusTrack,
  validityNote,
} from './quote-status'

const today = new Date(2026, 4, 10, 15, 30)

describe('quote list figures', () => {
  it.each([
    ['draft', 1, '1/4'],
    ['sent', 3, '3/4'],
    ['accepted', 4, null],
    ['rejected', 0, null],
    ['canceled', 0, null],
  ] as const)('status track of %s', (status, filled, place) => {
    expect(statusTrack(status)).toMatchObject({ filled, place })
  })

  it.each([
    ['sent', '2026-05-10', { kind: 'today', tone: 'danger' }],
    ['sent', '2026-05-08', { kind: 'overdue', days: 2, tone: 'danger' }],
    ['pending', '2026-05-17', { kind: 'in', days: 7, tone: 'warning' }],
    ['pending', '2026-05-18', { kind: 'in', days: 8, tone: 'normal' }],
    ['accepted', '2026-01-01', null],
  ] as const)('validity note of a %s quote valid until %s', (status, date, note) => {
    const got = validityNote(status, date, today)
    if (note === null) expect(got).toBeNull()
    else expect(got).toMatchObject(note)
  })

  it('sends again after 10 minutes, counting down in m:ss with seconds rounded up', () => {
    const sent = Date.UTC(2026, 0, 1, 12)
    expect(formatCooldown(cooldownLeft(sent, sent))).toBe('10:00')
    expect(formatCooldown(cooldownLeft(sent, sent + 61_500))).toBe('8:59')
    expect(cooldownLeft(sent, sent + 600_000)).toBe(0)
  })

  it('names the PDF with a version suffix only above version 1', () => {
    expect(pdfFileName('OF-2026-0001', 5, 1)).toBe('Wycena-OF-2026-0001.pdf')
    expect(pdfFileName(null, 5, 3)).toBe('Wycena-5-v3.pdf')
  })

  it('builds the measurement time, or null without a date', () => {
    expect(measurementAt('2026-05-12T00:00:00Z', '')).toBe('2026-05-12 08:00:00')
    expect(measurementAt('2026-05-12', '13:15')).toBe('2026-05-12 13:15:00')
    expect(measurementAt('', '13:15')).toBeNull()
  })
})

describe('board column totals', () => {
  const q = (currency: string, net: number, converted?: number): QuoteSummary =>
    ({
      currency,
      user_currency: 'PLN',
      net_total_price: net,
      net_total_price_converted: converted === undefined ? null : { converted_amount: converted, exchange_rate: 4.3 },
    }) as QuoteSummary

  it('is a plain sum when every quote is in the display currency', () => {
    const t = columnTotal([q('PLN', 100.1), q('PLN', 0.2)])
    expect([t?.amount.toString(), t?.approximate]).toEqual(['100.3', false])
  })

  it('turns approximate with one foreign quote, using converted amounts', () => {
    const t = columnTotal([q('PLN', 100, 100), q('EUR', 10, 43)])
    expect([t?.amount.toString(), t?.approximate]).toEqual(['143', true])
  })
})
