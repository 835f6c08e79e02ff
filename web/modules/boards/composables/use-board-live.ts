import { onBeforeUnmount, watch, type Ref } from 'vue'
import { useRealtimeChannels } from '@/core/live'
import type { CardLiveEvent } from '../boards.types'

/** Listens to ".card.updated" on the open board's channel; leaves it when the board changes or closes. */
export function useBoardLive(boardId: Ref<number | null>, onEvent: (event: CardLiveEvent) => void) {
  const live = useRealtimeChannels()
  let held: string | null = null
  const stop = watch(
    boardId,
    (id) => {
      if (held) live.leaveChannel(held)
      held = id ? `board.${id}` : null
      if (held) live.listenToChannel('private', held, '.card.updated', (p) => onEvent(p as CardLiveEvent))
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    stop()
    if (held) live.leaveChannel(held)
    held = null
  })
}
