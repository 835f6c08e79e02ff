// Timeline maths of the monitoring page: the visible window over whole days, panning
// limits and the bars of each order, in percent of the window's width.
import type { ProductionDashboard } from '../production.types'

export const DAY_MS = 86_400_000
export const RANGES = [14, 21, 30] as const
export type TimelineRange = (typeof RANGES)[number]
export const TICK_STEP: Record<TimelineRange, number> = { 14: 2, 21: 3, 30: 5 }
const FALLBACK_COLOR = '#7239ea'

type Row = ProductionDashboard['timeline'][number]

/** A YYYY-MM-DD date (or the date part of a timestamp) at local midnight. */
export function localDay(value: string): Date {
  const [y, m, d] = value.slice(0, 10).split('-').map(Number)
  return new Date(y!, (m ?? 1) - 1, d ?? 1)
}

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate())
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days)
}

/** Whole days from a to b; a DST change makes a day 23 or 25 hours, hence the rounding. */
export function daysBetween(a: Date, b: Date): number {
  return Math.round((b.getTime() - a.getTime()) / DAY_MS)
}

export interface Window {
  base: Date
  minOffset: number
  maxOffset: number
}

/** The base start (today − 30% of the range) and how far the user may pan from it. */
export function timelineWindow(rows: Row[], range: TimelineRange, today: Date): Window {
  const dates = rows
    .flatMap((r) => [r.start_date, r.deadline])
    .filter((d): d is string => !!d)
    .map(localDay)
  const times = dates.map((d) => d.getTime())
  const spanStart = dates.length ? addDays(new Date(Math.min(...times)), -10) : addDays(today, -10)
  const spanEnd = dates.length ? addDays(new Date(Math.max(...times, today.getTime())), 10) : addDays(today, 10)
  const base = addDays(today, -Math.round(range * 0.3))
  const minOffset = daysBetween(base, spanStart)
  const maxOffset = Math.max(minOffset, daysBetween(base, addDays(spanEnd, -range)))
  return { base, minOffset, maxOffset }
}

export function clampOffset(offset: number, w: Window): number {
  return Math.min(w.maxOffset, Math.max(w.minOffset, offset))
}

export function panStep(range: TimelineRange): number {
  return Math.max(1, Math.round(range / 2))
}

/** Position of a date in percent of the visible window. */
export function position(date: Date, start: Date, range: number): number {
  return ((date.getTime() - start.getTime()) / DAY_MS / range) * 100
}

export interface Bar {
  left: number
  width: number
}

export interface TimelineRow {
  row: Row
  color: string
  planned: Bar | null
  done: Bar | null
  overdue: Bar | null
  clipped: boolean
}

function visible(left: number, width: number): Bar | null {
  return left + width > 0 && left < 100 && width > 0 ? { left, width } : null
}

export function timelineRow(row: Row, start: Date, range: number, today: Date): TimelineRow {
  const from = row.start_date ? localDay(row.start_date) : row.deadline ? localDay(row.deadline) : today
  const to = row.deadline ? localDay(row.deadline) : today
  const left = position(from, start, range)
  const width = Math.max(position(to, start, range) - left, 0.6)
  const doneWidth = (width * Math.max(0, Math.min(100, row.progress))) / 100
  let overdue: Bar | null = null
  if (row.is_overdue && row.deadline) {
    const l = position(localDay(row.deadline), start, range)
    overdue = visible(l, position(today, start, range) - l)
  }
  return {
    row,
    color: row.current_stage?.color || FALLBACK_COLOR,
    planned: visible(left, width),
    done: visible(left, doneWidth),
    overdue,
    clipped: left < 0,
  }
}

/** Axis ticks from the window's start, every 2, 3 or 5 days. */
export function ticks(start: Date, range: TimelineRange): { date: Date; left: number }[] {
  const step = TICK_STEP[range]
  const out: { date: Date; left: number }[] = []
  for (let d = 0; d <= range; d += step) {
    const date = addDays(start, d)
    out.push({ date, left: position(date, start, range) })
  }
  return out
}
