import { useConfigStore } from '@/core/stores/config.store'

/** Each page starts from the last merged layout configuration. */
export function resetLayoutForNavigation(): void {
  try {
    useConfigStore().resetLayoutConfig()
  } catch (error) {
    console.error('Resetting the layout configuration failed', error)
  }
}
