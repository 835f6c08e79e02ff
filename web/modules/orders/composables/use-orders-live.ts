import { onBeforeUnmount, watch, type Ref } from 'vue'
import { useRealtimeChannels } from '@/core/live'

const EVENT = '.production.updated'

/**
 * Reloads a screen quietly when its orders change: the company's production channel
 * for lists, the order's own channel for the order page.
 */
export function useOrdersLive(channel: Ref<string | null>, reload: (payload: unknown) => void) {
  const live = useRealtimeChannels()
  let held: string | null = null
  const stop = watch(
    channel,
    (name) => {
      if (held) live.leaveChannel(held)
      held = name
      if (name) live.listenToChannel('private', name, EVENT, reload)
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    stop()
    if (held) live.leaveChannel(held)
    held = null
  })
}
