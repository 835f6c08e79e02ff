export { useConnectionMonitor } from './use-connection-monitor'
export {
  checkNow,
  reportNetworkError,
  reportResponse,
  setProbe,
  PROBE_TIMEOUT_MS,
  OFFLINE_RETRY_MS,
  NETWORK_ERROR_DEBOUNCE_MS,
} from './monitor'
export { default as OfflineIndicator } from './OfflineIndicator.vue'
