import { getCurrentInstance, onUnmounted } from 'vue'
import { storeToRefs } from 'pinia'
import { useConnectionStore } from '@/core/stores/connection.store'
import { checkNow, installMonitor, uninstallMonitor } from './monitor'

/** Installs the connectivity listeners for the lifetime of the calling component. */
export function useConnectionMonitor() {
  const store = useConnectionStore()
  const { isOffline, isChecking, lostAt } = storeToRefs(store)
  installMonitor()
  if (getCurrentInstance()) onUnmounted(uninstallMonitor)
  return {
    checkNow,
    isOffline,
    isChecking,
    lostAt,
    onReconnected: () => store.clearLostAt(),
  }
}
