// The page's way to the desktop host. In a browser or the mobile shell every
// operation is inert: isDesktopHost() is false and invoke() rejects.

export interface HostBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>, options?: Record<string, unknown>): Promise<T>
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number
  unregisterCallback?(id: number): void
}

declare global {
  interface Window {
    /** Set (read-only) by the desktop host before any page script runs. */
    __KELVANE_DESKTOP__?: boolean
    /** The host's page bridge, present only inside the desktop host. */
    __KELVANE_IPC__?: HostBridge
    /** Settings the desktop host was started with (`kelvane --api-url …`), frozen. */
    __KELVANE_STARTUP__?: Readonly<Record<string, unknown>>
  }
}

/** Run-time settings of the desktop program; each is absent when it was not given. */
export interface DesktopStartup {
  /** Absolute API base URL (`--api-url` / `KELVANE_API_URL`). */
  apiUrl?: string
  /** Live-event socket host and port (`--live-host`, `--live-port`). */
  liveHost?: string
  livePort?: number
}

/** The scheme the desktop host serves the client from (kelvane://app). */
export const DESKTOP_SCHEME = 'kelvane:'

export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && window.__KELVANE_DESKTOP__ === true
}

/** True when the page itself is served by the desktop host's scheme. */
export function isDesktopScheme(loc: Pick<Location, 'protocol'> | undefined = globalThis.location): boolean {
  return loc?.protocol === DESKTOP_SCHEME
}

/** The desktop program's start-up settings; empty in a browser and in the mobile shell. */
export function desktopStartup(): DesktopStartup {
  if (!isDesktopHost()) return {}
  const raw = window.__KELVANE_STARTUP__ ?? {}
  const out: DesktopStartup = {}
  if (typeof raw.apiUrl === 'string' && /^https?:\/\//i.test(raw.apiUrl)) out.apiUrl = raw.apiUrl
  if (typeof raw.liveHost === 'string' && raw.liveHost) out.liveHost = raw.liveHost
  if (typeof raw.livePort === 'number' && Number.isInteger(raw.livePort) && raw.livePort > 0 && raw.livePort < 65536)
    out.livePort = raw.livePort
  return out
}

function bridge(): HostBridge | null {
  return isDesktopHost() && window.__KELVANE_IPC__ ? window.__KELVANE_IPC__ : null
}

/** Calls a host operation; rejects outside the desktop host. */
export function invoke<T = unknown>(
  command: string,
  args?: Record<string, unknown>,
  options?: Record<string, unknown>,
): Promise<T> {
  const b = bridge()
  if (!b) return Promise.reject(new Error('desktop-host-unavailable'))
  return b.invoke<T>(command, args, options)
}

/**
 * A streamed-result channel for host calls (download progress). The returned
 * object is passed as the `onEvent` argument.
 */
export class HostChannel<T = unknown> {
  readonly id: number
  constructor(onMessage: (payload: T) => void) {
    const b = bridge()
    if (!b) throw new Error('desktop-host-unavailable')
    this.id = b.transformCallback((p) => onMessage(p as T))
  }
  close(): void {
    bridge()?.unregisterCallback?.(this.id)
  }
  toJSON(): { __channel: number } {
    return { __channel: this.id }
  }
}

/**
 * Opens a URL in the system's default handler inside the desktop host; in a
 * browser opens a new tab.
 */
export async function openExternal(url: string): Promise<void> {
  if (isDesktopHost()) {
    await invoke('plugin:shell|open', { path: url })
    return
  }
  window.open(url, '_blank', 'noopener')
}
