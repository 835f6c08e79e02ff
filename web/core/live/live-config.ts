import { resolveApiBaseUrl } from '@/core/api/base-url'
import { desktopStartup, type DesktopStartup } from '@/core/host'

export interface LiveSettings {
  key: string
  cluster: string
  wsHost: string
  wsPort: number
  forceTLS: boolean
  authEndpoint: string
}

type Env = Partial<Record<string, string | undefined>>

/** The API base URL as an absolute URL (the one rule of the API client). */
export function resolveApiBase(
  env: Env = import.meta.env,
  loc: Location = window.location,
  startup: DesktopStartup = desktopStartup(),
): string {
  return resolveApiBaseUrl(env, loc, startup)
}

/** Connection settings, or null when no key is configured (no live events). */
export function liveSettings(
  env: Env = import.meta.env,
  loc: Location = window.location,
  startup: DesktopStartup = desktopStartup(),
): LiveSettings | null {
  const key = (env.VITE_PUSHER_APP_KEY ?? '').trim()
  if (!key) return null
  const base = resolveApiBase(env, loc, startup)
  const api = new URL(base)
  const tls = (env.VITE_PUSHER_TLS ?? '').toLowerCase() === 'true'
  const defaultPort = api.port ? Number(api.port) : api.protocol === 'https:' ? 443 : 80
  return {
    key,
    cluster: env.VITE_PUSHER_CLUSTER || 'mt1',
    wsHost: startup.liveHost || env.VITE_PUSHER_HOST || api.hostname,
    wsPort: startup.livePort ?? (env.VITE_PUSHER_PORT ? Number(env.VITE_PUSHER_PORT) : defaultPort),
    forceTLS: tls,
    authEndpoint: `${base}/broadcasting/auth`,
  }
}
