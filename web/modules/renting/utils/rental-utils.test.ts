import { describe, expect, it } from 'vitest'
import {
  dialable,
  durationParts,
  initialsOf,
  isStartInPast,
  progressPercent,
  rentalDay,
  safeColour,
  selectionPeriod,
  timeLeft,
  timeLeftTone,
} from './rental-time'
import { activeSlots, defaultSlots, slotProblems, slotsForForm } from './slots'

const at = (iso: string) => new Date(iso)
const hoursAfter = (start: string, h: number) => new Date(new Date(start).getTime() + h * 3_600_000).toISOString()

describe('rental durations', () => {
  const start = '2026-05-04T08:00:00Z'
  it.each([
    [49, { days: 2, hours: 1 }],
    [24, { days: 1, hours: 0 }],
    [5, { days: 0, hours: 5 }],
    [47.6, { days: 2, hours: 0 }],
    [-3, { days: 0, hours: 0 }],
  ])('%s hours', (h, parts) => {
    expect(durationParts(start, hoursAfter(start, h))).toMatchObject(parts)
  })

  it('counts the day of a rental under way', () => {
    const end = hoursAfter(start, 72)
    expect(rentalDay(start, end, at('2026-05-05T10:00:00Z'))).toEqual({ current: 2, total: 3 })
    expect(rentalDay(start, end, at('2026-05-04T07:00:00Z'))).toEqual({ current: 1, total: 3 })
    expect(rentalDay(start, end, at('2026-05-20T00:00:00Z'))).toEqual({ current: 3, total: 3 })
  })

  it('clamps the progress and treats an empty period as done', () => {
    const end = hoursAfter(start, 10)
    expect(progressPercent(start, end, at('2026-05-04T10:30:00Z'))).toBe(25)
    expect(progressPercent(start, end, at('2026-05-01T00:00:00Z'))).toBe(0)
    expect(progressPercent(start, end, at('2026-06-01T00:00:00Z'))).toBe(100)
    expect(progressPercent(start, start, at('2026-05-01T00:00:00Z'))).toBe(100)
  })
})

describe('time left', () => {
  const now = at('2026-05-04T08:00:00Z')
  it.each([
    ['completed', hoursAfter('2026-05-04T08:00:00Z', 5), { kind: 'closed' }],
    ['confirmed', hoursAfter('2026-05-04T08:00:00Z', -1), { kind: 'passed' }],
    ['in_progress', hoursAfter('2026-05-04T08:00:00Z', 48.5), { kind: 'left', days: 2, hours: 0 }],
    ['in_progress', hoursAfter('2026-05-04T08:00:00Z', 5.9), { kind: 'left', days: 0, hours: 5 }],
  ] as const)('%s until %s', (status, end, expected) => {
    expect(timeLeft(status, end, now)).toMatchObject(expected)
  })

  it('warns near the end and flags an open booking past it', () => {
    expect(timeLeftTone('in_progress', hoursAfter('2026-05-04T08:00:00Z', 47), now)).toBe('warning')
    expect(timeLeftTone('in_progress', hoursAfter('2026-05-04T08:00:00Z', 49), now)).toBeNull()
    expect(timeLeftTone('confirmed', hoursAfter('2026-05-04T08:00:00Z', -2), now)).toBe('danger')
    expect(timeLeftTone('no_show', hoursAfter('2026-05-04T08:00:00Z', -2), now)).toBeNull()
  })
})

describe('calendar selection', () => {
  // Local times: the calendar hands over local midnights for whole days.
  const local = (d: number, h = 0, m = 0) => new Date(2026, 4, d, h, m, 0, 0)

  it('opens whole days from 08:00 of the first to 16:00 of the last selected day', () => {
    const p = selectionPeriod(local(4), local(6), true, local(4, 6, 30))
    expect(p).toEqual({ start: local(4, 8), end: local(5, 16) })
  })

  it('moves a start in the past to the next full hour and keeps the length', () => {
    const p = selectionPeriod(local(4), local(6), true, local(4, 10, 20))
    expect(p).toEqual({ start: local(4, 11), end: local(5, 19) })
  })

  it('keeps at least an hour and refuses days before today', () => {
    expect(selectionPeriod(local(4, 9), local(4, 9, 30), false, local(4, 12, 5))).toEqual({
      start: local(4, 13),
      end: local(4, 14),
    })
    expect(selectionPeriod(local(3), local(4), true, local(4, 7))).toBeNull()
  })

  it('accepts a start half a minute ago and refuses two minutes ago', () => {
    const now = local(4, 12)
    expect(isStartInPast(new Date(now.getTime() - 30_000), now)).toBe(false)
    expect(isStartInPast(new Date(now.getTime() - 120_000), now)).toBe(true)
  })
})

describe('customer header and colours', () => {
  it.each([
    ['Jan Kowalski', 'JK'],
    ['  hotel pod wawelem  ', 'HP'],
    ['Budomax', 'B'],
  ])('initials of %s', (name, initials) => expect(initialsOf(name)).toBe(initials))

  it.each([
    ['+48 601-234 567', '+48601234567'],
    ['(22) 123 45 67', '221234567'],
    ['tel. 601+234', '601234'],
  ])('dials %s', (phone, out) => expect(dialable(phone)).toBe(out))

  it('keeps only hex colours', () => {
    expect(safeColour('#4CAF50', '#000')).toBe('#4CAF50')
    expect(safeColour('red;background:url(x)', '#000')).toBe('#000')
  })
})

describe('weekly schedule', () => {
  it('starts Monday to Friday 08:00–18:00 and sends only open days', () => {
    const slots = defaultSlots()
    expect(slots.map((s) => s.day_of_week)).toEqual([1, 2, 3, 4, 5, 6, 0])
    expect(activeSlots(slots).map((s) => s.day_of_week)).toEqual([1, 2, 3, 4, 5])
    expect(slots.every((s) => s.start_time === '08:00' && s.end_time === '18:00')).toBe(true)
  })

  it('trims stored times and keeps a stored closed day closed', () => {
    const form = slotsForForm([
      { day_of_week: 2, start_time: '09:00:00', end_time: '17:30:00', is_active: true },
      { day_of_week: 1, start_time: '08:00:00', end_time: '18:00:00', is_active: false },
    ])
    expect(form[0]).toMatchObject({ day_of_week: 1, is_active: false })
    expect(form[1]).toMatchObject({ day_of_week: 2, start_time: '09:00', end_time: '17:30', is_active: true })
    expect(form[2]).toMatchObject({ day_of_week: 3, is_active: false })
    expect(slotsForForm([])).toEqual(defaultSlots())
  })

  it('finds what the server would refuse before sending', () => {
    const closed = defaultSlots().map((s) => ({ ...s, is_active: false }))
    expect(slotProblems(closed)).toEqual([{ code: 'slots-are-required' }])
    const inverted = defaultSlots().map((s) => (s.day_of_week === 3 ? { ...s, end_time: '07:00' } : s))
    expect(slotProblems(inverted)).toEqual([{ code: 'slot-end-time-must-be-after-start-time', day: 3 }])
    expect(slotProblems(defaultSlots())).toEqual([])
  })
})
