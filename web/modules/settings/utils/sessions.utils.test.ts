import { describe, expect, it } from 'vitest'
import {
  buildDevicesListing,
  compactSessions,
  countActiveNow,
  countDistinctDevices,
  isUnrecognised,
  latestActivity,
  sortSessions,
  viewCounts,
  type UserSession,
} from './sessions.utils'

const base: UserSession = {
  id: 0,
  is_current: false,
  device_type: 'desktop',
  device_name: 'Linux PC',
  platform: 'Linux',
  browser: 'Chrome',
  ip_address: '10.0.0.1',
  city: null,
  country: 'PL',
  logged_in_at: '2025-01-01T00:00:00Z',
  last_active_at: '2025-01-01T00:00:00Z',
}

function session(id: number, patch: Partial<UserSession> = {}): UserSession {
  return { ...base, id, last_active_at: `2025-01-${String(10 + (id % 18)).padStart(2, '0')}T00:00:00Z`, ...patch }
}

describe('unrecognised sessions', () => {
  it('flags another country than the current one', () => {
    const current = session(1, { is_current: true, country: 'PL' })
    expect(isUnrecognised(session(2, { country: 'DE' }), current)).toBe(true)
    expect(isUnrecognised(session(3, { country: 'PL' }), current)).toBe(false)
    expect(isUnrecognised(session(4, { country: null }), current)).toBe(true)
  })

  it('without a current country flags only unnamed sessions of unknown type', () => {
    const current = session(1, { is_current: true, country: null })
    expect(isUnrecognised(session(2, { country: 'DE' }), current)).toBe(false)
    expect(isUnrecognised(session(3, { device_type: null, device_name: null }), current)).toBe(true)
    expect(isUnrecognised(session(4, { device_type: 'weird', device_name: 'Box' }), current)).toBe(false)
    expect(isUnrecognised(current, current)).toBe(false)
  })
})

describe('session lists', () => {
  it('sorts the current session first, then by last activity', () => {
    const list = [session(1), session(5, { is_current: true }), session(3)]
    expect(sortSessions(list).map((s) => s.id)).toEqual([5, 3, 1])
  })

  it('shows three rows and counts the rest on the security page', () => {
    const five = Array.from({ length: 5 }, (_, i) => session(i + 1))
    expect(compactSessions(five)).toMatchObject({ rest: 2 })
    expect(compactSessions(five).rows).toHaveLength(3)
    const fifteen = Array.from({ length: 15 }, (_, i) => session(i + 1))
    expect(compactSessions(fifteen).rest).toBe(12)
  })

  it('shows eight sessions on the devices page until all are asked for', () => {
    const ten = Array.from({ length: 10 }, (_, i) => session(i + 1, { is_current: i === 0 }))
    const cut = buildDevicesListing(ten, 'all', false)
    expect(cut).toMatchObject({ shown: 8, total: 10, hidden: 2 })
    expect(cut.groups[0]).toMatchObject({ key: 'current' })
    expect(buildDevicesListing(ten, 'all', true)).toMatchObject({ shown: 10, hidden: 0 })
  })

  it('never hides an unrecognised session behind the cut', () => {
    const list = [
      session(1, { is_current: true }),
      ...Array.from({ length: 9 }, (_, i) => session(i + 2)),
      session(50, { country: 'US', last_active_at: '2020-01-01T00:00:00Z' }),
    ]
    const listing = buildDevicesListing(list, 'all', false)
    expect(listing.groups.map((g) => g.key)).toEqual(['current', 'unrecognised', 'others'])
    expect(listing.groups[1]?.sessions.map((s) => s.id)).toEqual([50])
  })

  it('counts views, distinct devices, latest activity and sessions active now', () => {
    const now = Date.parse('2025-02-01T12:00:00Z')
    const list = [
      session(1, { is_current: true, last_active_at: '2025-02-01T11:50:00Z' }),
      session(2, { last_active_at: '2025-02-01T11:00:00Z' }),
      session(3, { device_type: 'phone', device_name: 'iPhone', platform: 'iOS', browser: 'Safari', country: 'DE' }),
      session(4, { device_type: 'tablet', device_name: 'iPad', platform: 'iOS', browser: 'Safari' }),
    ]
    expect(viewCounts(list)).toEqual({ all: 4, unrecognised: 1, desktop: 2, mobile: 2 })
    expect(countDistinctDevices(list)).toBe(3)
    expect(latestActivity(list)).toBe('2025-02-01T11:50:00Z')
    expect(countActiveNow(list, now)).toBe(1)
  })
})
