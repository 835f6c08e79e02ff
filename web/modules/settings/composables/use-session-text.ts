// Texts describing one session, shared by the security and devices pages.
import { relativeTimeAgo } from '@/core/format/relative-time'
import { locale, trans } from '@/core/i18n'
import { deviceTypeKey, sessionDeviceLabel, type UserSession } from '../utils/sessions.utils'

export function countryName(code: string | null | undefined): string | null {
  if (!code) return null
  try {
    return new Intl.DisplayNames([locale.value], { type: 'region' }).of(code.toUpperCase()) ?? code
  } catch {
    return code
  }
}

export function sessionTitle(s: UserSession): string {
  return sessionDeviceLabel(s) ?? trans(deviceTypeKey(s.device_type))
}

export function sessionLocation(s: UserSession): string {
  const parts = [s.city, countryName(s.country)].filter((p): p is string => !!p)
  return parts.length ? parts.join(', ') : trans('security.sessions.unknown-location')
}

export function sessionLastActive(s: UserSession): string {
  return s.last_active_at ? relativeTimeAgo(s.last_active_at) : '—'
}

/** "Chrome 124, 10.0.0.1" for the closing confirmation. */
export function sessionBrowserAndAddress(s: UserSession): string {
  return trans('security.sessions.browser-and-address', {
    browser: s.browser || trans('security.sessions.unknown-browser'),
    ip: s.ip_address || trans('security.sessions.no-ip'),
  })
}
