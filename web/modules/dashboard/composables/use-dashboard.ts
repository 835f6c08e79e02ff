// Loads the dashboard, refreshes the summary areas every minute while the page is
// open and merges each refresh over what is held.
import { onBeforeUnmount, ref, shallowRef } from 'vue'
import { dashboardProvider } from '../dashboard.provider'
import type { DashboardData } from '../dashboard.types'
import { REFRESHED_MODULES } from '../widget-registry'

export const DASHBOARD_REFRESH_MS = 60_000

/** The refreshed areas replace the held ones; the others stay as they were. */
export function mergeDashboard(held: DashboardData | null, fresh: DashboardData): DashboardData {
  if (!held) return fresh
  return { generated_at: fresh.generated_at, modules: { ...held.modules, ...fresh.modules } }
}

export function useDashboard(provider = dashboardProvider) {
  const data = shallowRef<DashboardData | null>(null)
  const loading = ref(false)
  const failed = ref(false)
  let ticket = 0
  let timer: ReturnType<typeof setInterval> | undefined

  async function load(): Promise<void> {
    const mine = ++ticket
    loading.value = true
    failed.value = false
    try {
      const answer = await provider.getDashboard()
      if (mine === ticket) data.value = answer
    } catch (error) {
      console.error('[dashboard] loading failed', error)
      if (mine === ticket) failed.value = true
    } finally {
      if (mine === ticket) loading.value = false
    }
  }

  async function refresh(): Promise<void> {
    if (loading.value || !data.value) return
    const mine = ticket
    try {
      const answer = await provider.getDashboard(REFRESHED_MODULES)
      if (mine === ticket) data.value = mergeDashboard(data.value, answer)
    } catch (error) {
      // A failed refresh keeps what is on screen.
      console.error('[dashboard] refresh failed', error)
    }
  }

  function start(): void {
    void load()
    clearInterval(timer)
    timer = setInterval(() => void refresh(), DASHBOARD_REFRESH_MS)
  }

  function stop(): void {
    clearInterval(timer)
    timer = undefined
    ticket++
  }

  onBeforeUnmount(stop)
  return { data, loading, failed, load, refresh, start, stop }
}
