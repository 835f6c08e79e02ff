// Connectivity monitor: notices that the back end cannot be reached, probes
// until it answers again. One instance for the whole client; its window and
// document listeners exist only while some component uses it.
import { useConnectionStore } from '@/core/stores/connection.store'
import { getApiBaseUrl } from '@/core/api/base-url'

export const PROBE_TIMEOUT_MS = 4000
export const OFFLINE_RETRY_MS = 5000
export const NETWORK_ERROR_DEBOUNCE_MS = 400

export type Probe = () => Promise<boolean>

/** HEAD on the API base URL; any completed answer counts as reachable. */
export const defaultProbe: Probe = async () => {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return false
  const controller = new AbortController()
  const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS)
  try {
    await fetch(getApiBaseUrl(), { method: 'HEAD', cache: 'no-store', mode: 'no-cors', signal: controller.signal })
    return true
  } catch {
    return false
  } finally {
    clearTimeout(timer)
  }
}

let probe: Probe = defaultProbe
let users = 0
let retryTimer: ReturnType<typeof setTimeout> | null = null
let debounceTimer: ReturnType<typeof setTimeout> | null = null

/** Tests swap the probe. */
export function setProbe(p: Probe | null): void {
  probe = p ?? defaultProbe
}

export function isMonitorInstalled(): boolean {
  return users > 0
}

function cancelRetry() {
  if (retryTimer !== null) clearTimeout(retryTimer)
  retryTimer = null
}

function cancelDebounce() {
  if (debounceTimer !== null) clearTimeout(debounceTimer)
  debounceTimer = null
}

export async function checkNow(): Promise<boolean> {
  const store = useConnectionStore()
  cancelRetry()
  store.setChecking(true)
  let reachable = false
  try {
    reachable = await probe()
  } catch {
    reachable = false
  } finally {
    store.setChecking(false)
  }
  if (reachable) {
    store.setOnline()
    return true
  }
  store.setOffline()
  cancelRetry()
  if (users > 0) retryTimer = setTimeout(() => void checkNow(), OFFLINE_RETRY_MS)
  return false
}

/** A request failed without a response: probe once after a short quiet period. */
export function reportNetworkError(): void {
  if (users === 0 || debounceTimer !== null) return
  debounceTimer = setTimeout(() => {
    debounceTimer = null
    void checkNow()
  }, NETWORK_ERROR_DEBOUNCE_MS)
}

/** Any HTTP answer proves the back end reachable. */
export function reportResponse(): void {
  const store = useConnectionStore()
  if (!store.isOffline) return
  cancelRetry()
  store.setOnline()
}

function onWindowOffline() {
  cancelRetry()
  useConnectionStore().setOffline()
}

function onWindowOnline() {
  void checkNow()
}

function onVisibility() {
  if (document.visibilityState === 'visible' && useConnectionStore().isOffline) void checkNow()
}

export function installMonitor(): void {
  users++
  if (users > 1) return
  window.addEventListener('offline', onWindowOffline)
  window.addEventListener('online', onWindowOnline)
  document.addEventListener('visibilitychange', onVisibility)
  if (useConnectionStore().isOffline) void checkNow()
}

export function uninstallMonitor(): void {
  if (users === 0) return
  users--
  if (users > 0) return
  window.removeEventListener('offline', onWindowOffline)
  window.removeEventListener('online', onWindowOnline)
  document.removeEventListener('visibilitychange', onVisibility)
  cancelRetry()
  cancelDebounce()
}
