import { isDesktopScheme } from '@/core/host'

export interface LiveSettings {
  key: string
  cluster: string
  wsHost: string
  wsPort: number
  forceTLS: boolean
  authEndpoint: string
}

type Env = Partial<Record<string, string | undefined>>

/** The API base URL as an absolute URL (relative settings resolve against the page). */
export function resolveApiBase(env: Env = import.meta.env, loc: Location = window.location): string {
  const configured = env.VITE_API_URL || '/api'
  const relative = !/^[a-z][a-z0-9+.-]*:\/\//i.test(configured)
  if (relative && isDesktopScheme(loc)) return (env.VITE_DESKTOP_API_URL || 'http://127.0.0.1:8790/api').replace(/\/+$/, '')
  return new URL(configured, loc.href).toString().replace(/\/+$/, '')
}

/** Connection settings, or null when no key is configured (no live events). */
export function liveSettings(env: Env = import.meta.env, loc: Location = window.location): LiveSettings | null {
  const key = (env.VITE_PUSHER_APP_KEY ?? '').trim()
  if (!key) return null
  const api = new URL(resolveApiBase(env, loc))
  const tls = (env.VITE_PUSHER_TLS ?? '').toLowerCase() === 'true'
  const defaultPort = api.port ? Number(api.port) : api.protocol === 'https:' ? 443 : 80
  return {
    key,
    cluster: env.VITE_PUSHER_CLUSTER || 'mt1',
    wsHost: env.VITE_PUSHER_HOST || api.hostname,
    wsPort: env.VITE_PUSHER_PORT ? Number(env.VITE_PUSHER_PORT) : defaultPort,
    forceTLS: tls,
    authEndpoint: `${resolveApiBase(env, loc)}/broadcasting/auth`,
  }
}
