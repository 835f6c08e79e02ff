// The order's stage list: ordinary stages in flow order, the "next" one, and the short texts of rows.
import type { StageProgress } from '../production.types'

export function ordinaryStages(stages: StageProgress[]): StageProgress[] {
  return stages.filter((s) => !s.is_final).sort((a, b) => a.sort_order - b.sort_order)
}

export function stageNumber(index: number): string {
  return String(index + 1).padStart(2, '0')
}

/** The ordinary stage after the current one, or the first pending one when none is current. */
export function nextStage(ordinary: StageProgress[]): StageProgress | null {
  const at = ordinary.findIndex((s) => s.is_current)
  if (at >= 0) return ordinary[at + 1] ?? null
  return ordinary.find((s) => s.status === 'pending') ?? null
}

type Assignee = StageProgress['assignees'][number] & { name?: string }

/** "—", or "J. Kowalski +2" (the plain name when no user is attached). */
export function personSummary(assignees: Assignee[]): string {
  if (!assignees.length) return '—'
  const first = assignees[0]!
  const u = first.user
  const name = u
    ? [u.first_name ? `${u.first_name.charAt(0)}.` : '', u.last_name].filter(Boolean).join(' ')
    : (first.name ?? String(first.user_id))
  return assignees.length > 1 ? `${name} +${assignees.length - 1}` : name
}

const DAY = new Intl.DateTimeFormat('pl-PL', { day: 'numeric' })
const DAY_MONTH = new Intl.DateTimeFormat('pl-PL', { day: 'numeric', month: 'short' })

function parseDay(value: string): Date {
  const [y, m, d] = value.slice(0, 10).split('-').map(Number)
  return new Date(y!, (m ?? 1) - 1, d ?? 1)
}

/** "—"; one date; "3–7 mar" within a month; else "30 mar – 2 kwi". */
export function plannedRange(start: string | null, end: string | null): string {
  if (!start && !end) return '—'
  if (!start || !end) return DAY_MONTH.format(parseDay((start ?? end)!))
  const a = parseDay(start)
  const b = parseDay(end)
  if (a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth())
    return `${DAY.format(a)}–${DAY_MONTH.format(b)}`
  return `${DAY_MONTH.format(a)} – ${DAY_MONTH.format(b)}`
}

/** Day, short month, hours and minutes in the Polish style. */
export function shortDateTime(value: string | null): string {
  if (!value) return '—'
  return new Intl.DateTimeFormat('pl-PL', {
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  }).format(new Date(value))
}
