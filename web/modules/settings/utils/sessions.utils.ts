// Pure rules of the sessions lists (security page and devices page).

export type DeviceType = 'desktop' | 'phone' | 'tablet' | 'robot' | string

export interface UserSession {
  id: number | string
  is_current: boolean
  device_type: DeviceType | null
  device_name: string | null
  platform: string | null
  browser: string | null
  ip_address: string | null
  city: string | null
  country: string | null
  logged_in_at: string | null
  last_active_at: string | null
}

export type SessionView = 'all' | 'unrecognised' | 'desktop' | 'mobile'

const KNOWN_TYPES = new Set(['desktop', 'phone', 'tablet', 'robot'])

export function isKnownDeviceType(type: string | null | undefined): boolean {
  return !!type && KNOWN_TYPES.has(type)
}

/** Catalog key naming a device type. */
export function deviceTypeKey(type: string | null | undefined): string {
  return isKnownDeviceType(type) ? `security.device-type.${type}` : 'security.device-type.unknown'
}

export function deviceIcon(type: string | null | undefined): string {
  switch (type) {
    case 'desktop':
      return 'bi-laptop'
    case 'phone':
      return 'bi-phone'
    case 'tablet':
      return 'bi-tablet'
    case 'robot':
      return 'bi-robot'
    default:
      return 'bi-question-circle'
  }
}

/** "device · platform" when any is known, else null (the caller names the type). */
export function sessionDeviceLabel(s: Pick<UserSession, 'device_name' | 'platform'>): string | null {
  const parts = [s.device_name, s.platform].filter((p): p is string => !!p && p.trim() !== '')
  return parts.length ? parts.join(' · ') : null
}

export function currentSession(sessions: readonly UserSession[]): UserSession | undefined {
  return sessions.find((s) => s.is_current)
}

export function isUnrecognised(session: UserSession, current: UserSession | undefined): boolean {
  if (session.is_current) return false
  if (!isKnownDeviceType(session.device_type) && !session.device_name) return true
  const here = current?.country
  return !!here && session.country !== here
}

export function deviceKey(s: UserSession): string {
  return JSON.stringify([s.device_name ?? '', s.platform ?? '', s.browser ?? '', s.device_type ?? ''])
}

export function countDistinctDevices(sessions: readonly UserSession[]): number {
  return new Set(sessions.map(deviceKey)).size
}

function time(value: string | null): number {
  if (!value) return Number.NEGATIVE_INFINITY
  const t = Date.parse(value)
  return Number.isNaN(t) ? Number.NEGATIVE_INFINITY : t
}

/** Current session first, then the most recently active. */
export function sortSessions(sessions: readonly UserSession[]): UserSession[] {
  return [...sessions].sort((a, b) => {
    if (a.is_current !== b.is_current) return a.is_current ? -1 : 1
    const diff = time(b.last_active_at) - time(a.last_active_at)
    if (diff !== 0) return diff
    return String(a.id).localeCompare(String(b.id))
  })
}

export function latestActivity(sessions: readonly UserSession[]): string | null {
  let best: UserSession | null = null
  for (const s of sessions) {
    if (time(s.last_active_at) === Number.NEGATIVE_INFINITY) continue
    if (!best || time(s.last_active_at) > time(best.last_active_at)) best = s
  }
  return best?.last_active_at ?? null
}

export const ACTIVE_NOW_MS = 30 * 60 * 1000

export function countActiveNow(sessions: readonly UserSession[], now: number = Date.now()): number {
  return sessions.filter((s) => {
    const t = time(s.last_active_at)
    return t !== Number.NEGATIVE_INFINITY && now - t <= ACTIVE_NOW_MS
  }).length
}

export function filterSessionsByView(sessions: readonly UserSession[], view: SessionView): UserSession[] {
  const current = currentSession(sessions)
  switch (view) {
    case 'unrecognised':
      return sessions.filter((s) => isUnrecognised(s, current))
    case 'desktop':
      return sessions.filter((s) => s.device_type === 'desktop')
    case 'mobile':
      return sessions.filter((s) => s.device_type === 'phone' || s.device_type === 'tablet')
    default:
      return [...sessions]
  }
}

export function viewCounts(sessions: readonly UserSession[]): Record<SessionView, number> {
  return {
    all: sessions.length,
    unrecognised: filterSessionsByView(sessions, 'unrecognised').length,
    desktop: filterSessionsByView(sessions, 'desktop').length,
    mobile: filterSessionsByView(sessions, 'mobile').length,
  }
}

export type SessionGroupKey = 'current' | 'unrecognised' | 'others'

export interface SessionGroup {
  key: SessionGroupKey
  sessions: UserSession[]
}

export const DEVICES_PAGE_LIMIT = 8

export interface DevicesListing {
  groups: SessionGroup[]
  shown: number
  total: number
  hidden: number
}

/**
 * Sorts, cuts to the first `limit` sessions (unless showing all) and groups
 * what is shown. Unrecognised sessions are pulled before the cut so an old
 * foreign session is never the one hidden behind "show all".
 */
export function buildDevicesListing(
  sessions: readonly UserSession[],
  view: SessionView,
  showAll: boolean,
  limit: number = DEVICES_PAGE_LIMIT,
): DevicesListing {
  const current = currentSession(sessions)
  const inView = sortSessions(filterSessionsByView(sessions, view))
  const rank = (s: UserSession) => (s.is_current ? 0 : isUnrecognised(s, current) ? 1 : 2)
  const ordered = [...inView].sort((a, b) => rank(a) - rank(b))
  const visible = showAll ? ordered : ordered.slice(0, limit)
  const groups: SessionGroup[] = []
  for (const key of ['current', 'unrecognised', 'others'] as const) {
    const list = visible.filter((s) => ['current', 'unrecognised', 'others'][rank(s)] === key)
    if (list.length) groups.push({ key, sessions: list })
  }
  return { groups, shown: visible.length, total: inView.length, hidden: inView.length - visible.length }
}

/** Security page: first three rows and the count left for the link. */
export const SECURITY_PAGE_SESSION_ROWS = 3

export function compactSessions(sessions: readonly UserSession[]): { rows: UserSession[]; rest: number } {
  const sorted = sortSessions(sessions)
  return {
    rows: sorted.slice(0, SECURITY_PAGE_SESSION_ROWS),
    rest: Math.max(0, sorted.length - SECURITY_PAGE_SESSION_ROWS),
  }
}

/** Catalog key and count describing how many devices the sessions are on. */
export function devicesCaptionKey(devices: number): string {
  if (devices <= 0) return 'security.figures.sessions.no-devices'
  if (devices === 1) return 'security.figures.sessions.one-device'
  return 'security.figures.sessions.many-devices'
}
