import { getCurrentScope, onScopeDispose } from 'vue'
import { type ChannelKind, leaveChannel, listenToChannel } from './channels'

/**
 * Channel subscriptions of one screen: everything it listened to is left when
 * the screen goes away.
 */
export function useRealtimeChannels() {
  const held: string[] = []
  function listen(
    kind: ChannelKind,
    name: string,
    event: string,
    cb: (p: unknown) => void,
    status?: (s: boolean) => void,
  ) {
    held.push(name)
    listenToChannel(kind, name, event, cb, status)
  }
  function leave(name: string) {
    const i = held.lastIndexOf(name)
    if (i < 0) return
    held.splice(i, 1)
    leaveChannel(name)
  }
  if (getCurrentScope()) onScopeDispose(() => [...held].forEach(leave))
  return { listenToChannel: listen, leaveChannel: leave }
}
