// The weekly schedule of a rental offer.
import type { Slot } from '../renting.types'

/** Monday first, Sunday last, as the form lists the days. */
export const FORM_DAY_ORDER = [1, 2, 3, 4, 5, 6, 0] as const

export function defaultSlots(): Slot[] {
  return FORM_DAY_ORDER.map((day) => ({
    day_of_week: day,
    start_time: '08:00',
    end_time: '18:00',
    is_active: day >= 1 && day <= 5,
  }))
}

/** "08:00:00" → "08:00". */
export function trimTime(value: string): string {
  return value.slice(0, 5)
}

/**
 * The form's seven days from the stored schedule. Without any stored day the defaults
 * of a new offer apply; otherwise a day missing from the answer is closed, so a day the
 * owner switched off does not come back open.
 */
export function slotsForForm(stored: Slot[]): Slot[] {
  if (stored.length === 0) return defaultSlots()
  return FORM_DAY_ORDER.map((day) => {
    const s = stored.find((x) => x.day_of_week === day)
    return s
      ? {
          day_of_week: day,
          start_time: trimTime(s.start_time),
          end_time: trimTime(s.end_time),
          is_active: s.is_active !== false,
        }
      : { day_of_week: day, start_time: '08:00', end_time: '18:00', is_active: false }
  })
}

export type SlotProblem = 'slots-are-required' | 'slot-end-time-must-be-after-start-time'

/** What the server would refuse in the active days, checked before anything is sent. */
export function slotProblems(slots: Slot[]): { code: SlotProblem; day?: number }[] {
  const active = slots.filter((s) => s.is_active)
  if (active.length === 0) return [{ code: 'slots-are-required' }]
  return active
    .filter((s) => !/^\d\d:\d\d$/.test(s.start_time) || !/^\d\d:\d\d$/.test(s.end_time) || s.end_time <= s.start_time)
    .map((s) => ({ code: 'slot-end-time-must-be-after-start-time' as const, day: s.day_of_week }))
}

export function activeSlots(slots: Slot[]): Slot[] {
  return slots.filter((s) => s.is_active)
}
