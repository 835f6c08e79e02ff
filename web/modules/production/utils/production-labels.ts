// Texts and colours of production statuses, events, timeliness and blockers.
import { hasMessage, trans } from '@/core/i18n'
import type { Blocker, ProductionEvent, Timeliness } from '../production.types'

export const STATUS_COLORS: Record<string, string> = {
  pending: 'secondary',
  in_progress: 'primary',
  paused: 'info',
  blocked: 'danger',
  rework: 'warning',
  done: 'success',
}

export function statusText(status: string): string {
  return hasMessage(`production.status.${status}`) ? trans(`production.status.${status}`) : status
}

const EVENT_COLORS: Record<string, string> = {
  'comment.added': 'secondary',
  'measurement.reopened': 'warning',
  'measurement.submitted': 'success',
  'stage.advanced': 'primary',
  'stage.changed': 'primary',
  'stage.initial': 'secondary',
  'order.moved': 'primary',
  'stage.forced': 'warning',
  'document.added': 'info',
  'document.removed': 'secondary',
  'issue.created': 'danger',
  'issue.resolved': 'success',
  'issue.updated': 'warning',
  'quality.recorded': 'info',
  'stage.assignee_added': 'primary',
  'stage.assignee_removed': 'secondary',
  'stage.updated': 'primary',
}

export function eventColor(action: string): string {
  return EVENT_COLORS[action] ?? 'secondary'
}

export function eventKey(action: string): string {
  return `production.events.action.${action.replace(/[._]/g, '-')}`
}

export function eventText(event: Pick<ProductionEvent, 'action' | 'details'>): string {
  const d = event.details ?? {}
  const stage = d.stage_name ? String(d.stage_name) : trans('production.events.stage-fallback')
  const params = {
    stage,
    next: d.next_stage_name ?? '',
    assignee: d.assignee_name ?? '',
    progress: d.progress ?? 0,
    status: d.status ? statusText(String(d.status)) : '',
    title: d.title ?? '',
  }
  if (event.action === 'quality.recorded' && d.result === 'failed')
    return trans('production.events.action.quality-recorded-failed', params)
  const key = eventKey(event.action)
  return hasMessage(key) ? trans(key, params) : event.action
}

export const TIMELINESS: Record<Timeliness, { color: string; icon: string }> = {
  on_track: { color: 'success', icon: 'bi-check-circle' },
  at_risk: { color: 'warning', icon: 'bi-exclamation-triangle' },
  delayed: { color: 'danger', icon: 'bi-lightning-charge' },
}

export function blockerText(blocker: Blocker): string {
  const names = (blocker.meta?.names ?? []).join(', ')
  const key = [`production.blockers.${blocker.code}`, `orders.stage-kinds.blockers.${blocker.code}`].find(hasMessage)
  return key ? trans(key, { names }) : trans('production.blockers.fallback')
}

export const ISSUE_TYPE_STYLE: Record<string, { icon: string; color: string }> = {
  delay: { icon: 'bi-clock', color: 'warning' },
  blocker: { icon: 'bi-slash-circle', color: 'danger' },
  defect: { icon: 'bi-exclamation-triangle', color: 'danger' },
  material_shortage: { icon: 'bi-boxes', color: 'info' },
  machine: { icon: 'bi-gear', color: 'warning' },
  other: { icon: 'bi-info-circle', color: 'info' },
}

export const SEVERITY_COLORS: Record<string, string> = {
  low: 'secondary',
  medium: 'info',
  high: 'warning',
  critical: 'danger',
}
