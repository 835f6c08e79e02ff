// Number formatting of the cut plan: pl-PL whatever the interface language.
const formatters = new Map<number, Intl.NumberFormat>()

export function formatPl(value: unknown, digits = 1): string {
  const v = typeof value === 'number' && Number.isFinite(value) ? value : 0
  let f = formatters.get(digits)
  if (!f) {
    f = new Intl.NumberFormat('pl-PL', { maximumFractionDigits: digits })
    formatters.set(digits, f)
  }
  return f.format(v)
}

export const formatMoney = (value: unknown): string => `${formatPl(value, 2)} zł`
export const formatArea = (mm2: unknown): string => `${formatPl(typeof mm2 === 'number' ? mm2 / 1_000_000 : 0, 2)} m²`

export type Tone = 'success' | 'warning' | 'danger'
export function wasteTone(percent: number): Tone {
  return percent < 15 ? 'success' : percent < 30 ? 'warning' : 'danger'
}
