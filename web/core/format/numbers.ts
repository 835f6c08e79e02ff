import { locale } from '@/core/i18n'

export type ShortenFrom = 'thousand' | 'million' | 'billion' | 'trillion'

const UNITS: { name: ShortenFrom; value: number }[] = [
  { name: 'trillion', value: 1e12 },
  { name: 'billion', value: 1e9 },
  { name: 'million', value: 1e6 },
  { name: 'thousand', value: 1e3 },
]

const SUFFIXES: Record<string, Record<ShortenFrom, string>> = {
  de: { trillion: 'Bio', billion: 'Mrd', million: 'Mio', thousand: 'Tsd' },
  en: { trillion: 'tln', billion: 'bln', million: 'mln', thousand: 'k' },
  fr: { trillion: 'Bn', billion: 'Md', million: 'M', thousand: 'k' },
  pl: { trillion: 'bln', billion: 'mld', million: 'mln', thousand: 'tyś' },
}

function suffixes(code: string): Record<ShortenFrom, string> {
  return SUFFIXES[code.split('-')[0].toLowerCase()] ?? SUFFIXES.en
}

function isPolish(code: string): boolean {
  return code === 'pl-PL' || code === 'pl'
}

function toNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null
  const n = typeof value === 'number' ? value : Number(value)
  return Number.isFinite(n) ? n : null
}

export function formatNumber(
  value: number | string | null | undefined,
  loc: string = 'pl-PL',
  decimals: number = 0,
  shortenFrom?: ShortenFrom,
): string {
  if (shortenFrom) return formatShortNumber(value, loc, decimals, shortenFrom)
  const n = toNumber(value) ?? 0
  return new Intl.NumberFormat(loc, { minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(n)
}

/** 1 234 567 → "1,23 mln" (pl-PL), "1.23mln" (en-US); values below `shortenFrom` are not shortened. */
export function formatShortNumber(
  value: number | string | null | undefined,
  loc: string = 'pl-PL',
  decimals?: number,
  shortenFrom: ShortenFrom = 'thousand',
): string {
  const n = toNumber(value) ?? 0
  const abs = Math.abs(n)
  const sign = n < 0 ? '-' : ''
  const digits = decimals ?? 2
  const floor = UNITS.find((u) => u.name === shortenFrom)?.value ?? 1e3
  const fmt = new Intl.NumberFormat(loc, { minimumFractionDigits: 0, maximumFractionDigits: digits })
  const round = (x: number) => Number(x.toFixed(digits))
  for (let i = 0; i < UNITS.length; i++) {
    const unit = UNITS[i]
    if (unit.value < floor || abs < unit.value) continue
    let scaled = round(abs / unit.value)
    let name = unit.name
    // 999 999 rounds to "1000 k": promote to the next unit instead.
    if (scaled >= 1000 && i > 0) {
      scaled = round(abs / UNITS[i - 1].value)
      name = UNITS[i - 1].name
    }
    const sep = isPolish(loc) ? ' ' : ''
    return `${sign}${fmt.format(scaled)}${sep}${suffixes(loc)[name]}`
  }
  return formatNumber(n, loc, decimals ?? 0)
}

export function currencySymbol(currency: string): string {
  switch (currency?.toUpperCase()) {
    case 'EUR':
      return '€'
    case 'PLN':
      return 'zł'
    case 'USD':
      return '$'
    default:
      return currency
  }
}

const BIG_SUFFIXES = ['', 'k', 'mln', 'bln', 'trln']

export function formatCurrency(
  price: number | string | null | undefined,
  currency: string,
  enableBigNumberFormat = false,
): string {
  const n = toNumber(price) ?? 0
  const code = locale.value
  if (n === 0) {
    return safeCurrency(code, currency, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(0)
  }
  const abs = Math.abs(n)
  if (enableBigNumberFormat && abs >= 1000) {
    const group = Math.min(BIG_SUFFIXES.length - 1, Math.floor(Math.log10(abs) / 3))
    // Negative amounts keep their sign (refunds, balances).
    const sign = n < 0 ? '-' : ''
    return `${sign}${(abs / 1000 ** group).toFixed(2)}${BIG_SUFFIXES[group]} ${currencySymbol(currency)}`
  }
  return safeCurrency(code, currency).format(n)
}

function safeCurrency(loc: string, currency: string, extra: Intl.NumberFormatOptions = {}): Intl.NumberFormat {
  try {
    return new Intl.NumberFormat(loc, { style: 'currency', currency, ...extra })
  } catch {
    return new Intl.NumberFormat(loc, { minimumFractionDigits: 2, maximumFractionDigits: 2 })
  }
}

export function formatCurrencyShort(
  currency: string,
  price: number | string | null | undefined,
  shortenFrom: ShortenFrom = 'million',
): string {
  return `${formatShortNumber(toNumber(price) ?? 0, locale.value, 2, shortenFrom)} ${currencySymbol(currency)}`
}

export function formatPrice(value: unknown, currency: string, placeholder = '—'): string {
  const n = toNumber(value)
  return n === null ? placeholder : formatCurrency(n, currency)
}

function upTo(digits: number, n: number): string {
  return new Intl.NumberFormat(locale.value, { maximumFractionDigits: digits }).format(n)
}

export function formatPercent(value: unknown, placeholder = '—'): string {
  const n = toNumber(value)
  return n === null ? placeholder : `${upTo(2, n)} %`
}

export function formatSignedPercent(value: unknown): string {
  const n = toNumber(value)
  if (n === null) return ''
  if (n === 0) return '0 %'
  return `${n > 0 ? '+' : '\u2212'}${upTo(1, Math.abs(n))} %`
}

export function formatQuantity(value: unknown, placeholder = '—'): string {
  const n = toNumber(value)
  return n === null ? placeholder : upTo(2, n)
}

export function splitCurrency(
  currency: string,
  price: number | string | null | undefined,
): { amount: string; symbol: string } {
  const n = toNumber(price) ?? 0
  try {
    const parts = new Intl.NumberFormat(locale.value, { style: 'currency', currency }).formatToParts(n)
    const symbol = parts.find((p) => p.type === 'currency')?.value ?? currency
    const amount = parts
      .filter((p) => p.type !== 'currency')
      .map((p) => p.value)
      .join('')
      .trim()
    return { amount, symbol }
  } catch {
    return { amount: String(price ?? ''), symbol: currency }
  }
}

export function currencyDisplayName(code: string): string {
  try {
    const name = new Intl.DisplayNames([locale.value], { type: 'currency', fallback: 'none' }).of(code)
    return name ?? ''
  } catch {
    return ''
  }
}

const FILE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB']

/** 1536 → "1.5 KB", 1024 → "1 KB", 1100 → "1.07 KB". */
export function formatFileSize(bytes: number | null | undefined): string {
  const n = Math.max(0, Number(bytes) || 0)
  if (n === 0) return '0 B'
  let i = Math.min(FILE_UNITS.length - 1, Math.floor(Math.log(n) / Math.log(1024)))
  if (i <= 0) return `${Math.round(n)} B`
  let v = Math.round((n / 1024 ** i) * 100) / 100
  if (v >= 1024 && i < FILE_UNITS.length - 1) {
    i++
    v = Math.round((n / 1024 ** i) * 100) / 100
  }
  return `${String(v)} ${FILE_UNITS[i]}`
}

export function languageDisplayName(code: string): string {
  try {
    const name = new Intl.DisplayNames([locale.value], { type: 'language', fallback: 'none' }).of(code)
    return name ? name.charAt(0).toLocaleUpperCase(locale.value) + name.slice(1) : code
  } catch {
    return code
  }
}

export function timeZoneLabel(zone: string): string {
  const part = (style: 'long' | 'shortOffset') => {
    try {
      return new Intl.DateTimeFormat(locale.value, { timeZone: zone, timeZoneName: style })
        .formatToParts(new Date())
        .find((p) => p.type === 'timeZoneName')?.value
    } catch {
      return undefined
    }
  }
  const long = part('long')
  const offset = part('shortOffset')
  if (long && offset) return `${long} (${offset})`
  return long ?? offset ?? zone
}
