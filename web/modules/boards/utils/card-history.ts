// The change lines of a ticket history entry: "Field: old → new", or the names added
// to and removed from the team or the customers.
import type { TicketLogEntry } from '../boards.types'

export interface HistoryText {
  /** Catalog text by key, with placeholders. */
  t: (key: string, params?: Record<string, string | number>) => string
  sectionTitle: (id: number) => string | null
  formatDate: (iso: string) => string
}

const FIELDS = ['board_section_id', 'color', 'description', 'due_date', 'is_flagged', 'label', 'priority', 'title']

const ACTIONS: Record<string, string> = {
  created: 'boards.history.created',
  updated: 'boards.history.updated',
  deleted: 'boards.history.deleted',
  'comment-added': 'boards.history.comment-added',
  'assignees-changed': 'boards.history.assignees-changed',
  'customers-changed': 'boards.history.customers-changed',
  'media-uploaded': 'boards.history.media-uploaded',
  'media-deleted': 'boards.history.media-deleted',
  'checklist-added': 'boards.history.checklist-added',
  'checklist-item-added': 'boards.history.checklist-item-added',
}

/** The action's text; an unknown action shows its code. */
export function historyAction(action: string, t: HistoryText['t']): string {
  const key = ACTIONS[action]
  return key ? t(key) : action
}

function shown(field: string, value: unknown, x: HistoryText): string {
  const none = x.t('boards.history.none')
  if (field === 'is_flagged') return value ? x.t('boards.history.flagged') : none
  if (value === null || value === undefined || value === '') return none
  if (field === 'board_section_id') return x.sectionTitle(Number(value)) ?? `#${String(value)}`
  if (field === 'description') return x.t('boards.history.changed')
  if (field === 'due_date') return x.formatDate(String(value))
  if (field === 'priority') return x.t(`boards.priority.${String(value)}`)
  return String(value)
}

export function historyLines(entry: TicketLogEntry, x: HistoryText): string[] {
  const p = entry.properties ?? {}
  const lines: string[] = []
  if (entry.action === 'updated') {
    const oldV = (p.old ?? {}) as Record<string, unknown>
    const newV = (p.new ?? {}) as Record<string, unknown>
    for (const f of FIELDS) {
      if (!(f in newV) && !(f in oldV)) continue
      lines.push(`${x.t(`boards.history.field.${f}`)}: ${shown(f, oldV[f], x)} → ${shown(f, newV[f], x)}`)
    }
  } else if (entry.action === 'assignees-changed' || entry.action === 'customers-changed') {
    for (const name of (p.added as string[] | undefined) ?? []) lines.push(x.t('boards.history.added', { name }))
    for (const name of (p.removed as string[] | undefined) ?? []) lines.push(x.t('boards.history.removed', { name }))
  } else if (typeof p.title === 'string') {
    lines.push(p.title)
  } else if (typeof p.excerpt === 'string') {
    lines.push(p.excerpt)
  }
  return lines
}
