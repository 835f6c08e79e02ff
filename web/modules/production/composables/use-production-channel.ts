import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { useRealtimeChannels } from '@/core/live'
import type { ProductionLiveEvent } from '../production.types'

const EVENT = '.production.updated'

/**
 * One subscription of a screen to a production channel (the company's or an order's),
 * following the channel name; `connected` is null until the service answers, then
 * true or false (refused authorisation leaves the screen working, just not live).
 */
export function useProductionChannel(channel: Ref<string | null>, onEvent: (event: ProductionLiveEvent) => void) {
  const live = useRealtimeChannels()
  const connected = ref<boolean | null>(null)
  const lastEventAt = ref<Date | null>(null)
  let held: string | null = null
  const stop = watch(
    channel,
    (name) => {
      if (held) live.leaveChannel(held)
      held = name
      connected.value = name ? null : false
      if (!name) return
      live.listenToChannel(
        'private',
        name,
        EVENT,
        (payload) => {
          lastEventAt.value = new Date()
          onEvent((payload ?? {}) as ProductionLiveEvent)
        },
        (ok) => {
          if (held === name) connected.value = ok
        },
      )
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    stop()
    if (held) live.leaveChannel(held)
    held = null
  })
  return { connected, lastEventAt }
}
