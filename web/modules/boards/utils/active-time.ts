// "active today", "active 3 weeks ago": days under a week, whole weeks under 30 days,
// 30-day months under a year, then 365-day years, in the interface language.
const DAY_MS = 86_400_000

export function activeSince(iso: string, locale: string, now: Date = new Date()): string {
  const then = new Date(iso)
  if (Number.isNaN(then.getTime())) return ''
  const startOf = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
  const days = Math.max(0, Math.round((startOf(now) - startOf(then)) / DAY_MS))
  const f = new Intl.RelativeTimeFormat(locale, { numeric: 'auto' })
  if (days < 7) return f.format(-days, 'day')
  if (days < 30) return f.format(-Math.floor(days / 7), 'week')
  if (days < 365) return f.format(-Math.floor(days / 30), 'month')
  return f.format(-Math.floor(days / 365), 'year')
}
