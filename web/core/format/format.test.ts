import { beforeEach, describe, expect, it } from 'vitest'
import { locale } from '@/core/i18n'
import {
  buildPhoneUrl,
  formatCurrency,
  formatCurrencyShort,
  formatDate,
  formatDateDots,
  formatDateTime,
  formatDaysAgo,
  formatFileSize,
  formatNumber,
  formatPercent,
  formatPhoneNumber,
  formatQuantity,
  formatShortNumber,
  formatSignedPercent,
  formatTimeAgo,
  getDayCountdown,
  getRemainingTime,
  splitCurrency,
  toDateOnly,
} from '@/core/format'

// Engines differ in the no-break spaces they put into numbers.
const n = (s: string) => s.replace(/[\u00a0\u202f]/g, ' ')

beforeEach(() => {
  locale.value = 'pl-PL'
})

describe('numbers and money', () => {
  it.each([
    [() => formatShortNumber(1234567, 'pl-PL', 2), '1,23 mln'],
    [() => formatShortNumber(1234567, 'en-US', 2), '1.23mln'],
    [() => formatShortNumber(999), '999'],
    [() => formatShortNumber(5000, 'pl-PL', undefined, 'million'), '5000'],
    [() => formatShortNumber(-2500, 'de-DE', 1), '-2,5Tsd'],
    [() => formatShortNumber(999_999, 'pl-PL', 2), '1 mln'],
    [() => formatShortNumber(3e9, 'fr-FR'), '3Md'],
    [() => formatNumber(12345.678, 'pl-PL', 2), '12 345,68'],
    [() => formatNumber(1234567, 'en-US', 0, 'million'), '1mln'],
    [() => formatCurrency(0, 'PLN'), '0,00 zł'],
    [() => formatCurrency(null, 'EUR'), '0,00 €'],
    [() => formatCurrency(1234.5, 'PLN'), '1234,50 zł'],
    [() => formatCurrency(1500, 'PLN', true), '1.50k zł'],
    [() => formatCurrency(-1500, 'EUR', true), '-1.50k €'],
    [() => formatCurrency(2_500_000, 'USD', true), '2.50mln $'],
    [() => formatCurrencyShort('PLN', 2_500_000), '2,5 mln zł'],
    [() => formatCurrencyShort('GBP', 900), '900,00 GBP'],
    [() => formatPercent(12.345), '12,35 %'],
    [() => formatPercent('abc'), '—'],
    [() => formatSignedPercent(3.25), '+3,3 %'],
    [() => formatSignedPercent(-3), '\u22123 %'],
    [() => formatSignedPercent(0), '0 %'],
    [() => formatSignedPercent(null), ''],
    [() => formatQuantity(2.5), '2,5'],
    [() => formatQuantity(undefined), '—'],
  ])('%#: %s', (fn, expected) => {
    expect(n(fn())).toBe(expected)
  })

  it('splits a currency amount from its symbol', () => {
    expect(splitCurrency('PLN', 12.5)).toEqual({ amount: '12,50', symbol: 'zł' })
    expect(splitCurrency('nope', 3)).toEqual({ amount: '3', symbol: 'nope' })
  })

  it.each([
    [0, '0 B'],
    [512.4, '512 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [1100, '1.07 KB'],
    [5 * 1024 ** 3, '5 GB'],
  ])('file size %d → %s', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected)
  })
})

describe('dates', () => {
  const now = new Date(2024, 5, 15, 12, 0, 0) // 15 June 2024 12:00 local

  it.each([
    [() => formatDateDots('2024-03-05'), '05.03.2024'],
    [() => formatDateDots(''), '—'],
    [() => toDateOnly('2024-03-05'), '2024-03-05'],
    [() => toDateOnly(new Date(2024, 0, 2, 23, 59).toISOString()), '2024-01-02'],
    [() => toDateOnly('garbage-value-x'), 'garbage-va'],
    [() => formatDateTime(new Date(2024, 5, 15, 9, 5), false, now), 'Dzisiaj o 09:05'],
    [() => formatDateTime(new Date(2024, 5, 16, 18, 30), false, now), 'Jutro o 18:30'],
    [() => formatDateTime(new Date(2024, 5, 14, 7, 0), false, now), 'Wczoraj o 07:00'],
    [() => formatTimeAgo(new Date(now.getTime() - 30_000), now), 'Przed chwilą'],
    [() => formatTimeAgo(new Date(now.getTime() - 5 * 60_000), now), '5 min temu'],
    [() => formatTimeAgo(new Date(now.getTime() - 90 * 60_000), now), '1 godz. temu'],
    [() => formatTimeAgo(new Date(2024, 5, 15, 3, 15), now), '03:15'],
    [() => formatTimeAgo(new Date(2024, 5, 14, 6, 0), now), 'Wczoraj'],
    [() => formatDaysAgo(now, now), 'dziś'],
    [() => formatDaysAgo(new Date(2024, 5, 14, 12), now), 'wczoraj'],
    [() => formatDaysAgo(new Date(2024, 5, 10, 12), now), '5 dni temu'],
    [() => formatDaysAgo(new Date(2024, 4, 15, 12), now), '4 tyg. temu'],
    [() => formatDaysAgo(new Date(2024, 0, 15, 12), now), '5 mies. temu'],
    [() => formatDaysAgo(new Date(2023, 5, 10, 12), now), 'rok temu'],
    [() => formatDaysAgo('nonsense', now), '—'],
    [() => getRemainingTime(new Date(2024, 5, 18, 12, 0, 1), now), '3 dni'],
    [() => getRemainingTime(new Date(2024, 5, 25, 12, 0, 1), now), '1 tydzień i 3 dni'],
    [() => getRemainingTime(new Date(2024, 7, 16, 12, 0, 1), now), '2 miesiące i 2 dni'],
    [() => getRemainingTime(new Date(2024, 5, 1), now), 'Time has passed'],
    [() => getRemainingTime('nonsense', now), 'Invalid date'],
    [() => getDayCountdown(new Date(2024, 5, 16, 11), now), '1 dzień'],
    [() => getDayCountdown(new Date(2024, 5, 20, 11), now), '5 dni'],
    [() => getDayCountdown(new Date(2024, 5, 1), now), '0 dni'],
  ])('%#: %s', (fn, expected) => {
    expect(fn()).toBe(expected)
  })

  it('shows a date-only value on its own day in every time zone', () => {
    locale.value = 'en-US'
    expect(formatDate('2024-03-05')).toBe('Mar 05, 2024')
    expect(formatDate('', 'none')).toBe('none')
  })
})

describe('phone numbers', () => {
  it.each([
    ['48', '601234567', '+48 601 234 567'],
    ['+49', '30123456', '+49 30 123456'],
    [null, '601234567', '601234567'],
    ['48', '', ' '],
    ['48', '12', '+48 12'],
  ])('%s %s → %s', (code, number, expected) => {
    expect(formatPhoneNumber(code, number)).toBe(expected)
  })

  it('builds a dialler link', () => {
    expect(buildPhoneUrl('+48', '601234567')).toBe('tel:+48601234567')
  })
})
