import { desktopStartup, isDesktopScheme, type DesktopStartup } from '@/core/host'

const DEFAULT_API_URL = '/api'
const DEFAULT_DESKTOP_API_URL = 'http://127.0.0.1:8790/api'

function isAbsolute(url: string): boolean {
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(url)
}

/**
 * The API base URL. Inside the desktop host the address it was started with
 * wins; otherwise a relative setting resolves against the page origin, except
 * on the desktop host's own scheme, which serves no API: there the built-in
 * desktop default applies.
 */
export function resolveApiBaseUrl(
  env: { VITE_API_URL?: string; VITE_DESKTOP_API_URL?: string },
  loc: Pick<Location, 'protocol' | 'origin'> | undefined,
  startup: DesktopStartup = {},
): string {
  const configured = (env.VITE_API_URL || DEFAULT_API_URL).trim()
  let url: string
  if (startup.apiUrl) url = startup.apiUrl.trim()
  else if (isAbsolute(configured)) url = configured
  else if (loc && isDesktopScheme(loc)) url = (env.VITE_DESKTOP_API_URL || DEFAULT_DESKTOP_API_URL).trim()
  else if (loc?.origin && loc.origin !== 'null') url = new URL(configured, loc.origin + '/').href
  else url = configured
  return url.replace(/\/+$/, '')
}

let cached: string | null = null

export function getApiBaseUrl(): string {
  cached ??= resolveApiBaseUrl(import.meta.env, globalThis.location, desktopStartup())
  return cached
}
