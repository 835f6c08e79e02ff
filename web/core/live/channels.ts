import type Pusher from 'pusher-js'
import { getLiveClient } from './connection'
import { registerChannelLeaver } from './channel-registry'

export type ChannelKind = 'private' | 'public'
export type ChannelStatus = boolean | null
type Callback = (payload: unknown) => void
type StatusCallback = (status: boolean) => void

interface Subscription {
  wireName: string
  listeners: { event: string; callback: Callback; status?: StatusCallback }[]
  status: ChannelStatus
}

const subscriptions = new Map<string, Subscription>()

function wireNameOf(kind: ChannelKind, name: string): string {
  return kind === 'private' ? `private-${name}` : name
}

/**
 * Subscribes to a channel (or reuses the subscription) and calls `callback`
 * with each payload of `event`. Each call is one reference that `leaveChannel`
 * releases; the channel is left with the last one.
 */
export function listenToChannel(
  kind: ChannelKind,
  name: string,
  event: string,
  callback: Callback,
  statusCallback?: StatusCallback,
): void {
  const pusher: Pusher | null = getLiveClient()
  if (!pusher) {
    // Live events are switched off in this build; the screen stays "not live".
    statusCallback?.(false)
    return
  }
  let sub = subscriptions.get(name)
  if (!sub) {
    const wireName = wireNameOf(kind, name)
    const created: Subscription = { wireName, listeners: [], status: null }
    sub = created
    subscriptions.set(name, sub)
    const channel = pusher.subscribe(wireName)
    channel.bind('pusher:subscription_succeeded', () => {
      created.status = true
      for (const l of created.listeners) l.status?.(true)
    })
    channel.bind('pusher:subscription_error', () => {
      created.status = false
      for (const l of created.listeners) l.status?.(false)
    })
  }
  sub.listeners.push({ event, callback, status: statusCallback })
  pusher.channel(sub.wireName)?.bind(event, callback)
  if (sub.status !== null) statusCallback?.(sub.status)
}

/** Releases one reference of the channel (all of them with `all`). */
export function leaveChannel(name: string, all = false): void {
  const sub = subscriptions.get(name)
  if (!sub) return
  const pusher = getLiveClient()
  const released = all ? sub.listeners.splice(0) : sub.listeners.splice(-1, 1)
  for (const l of released) pusher?.channel(sub.wireName)?.unbind(l.event, l.callback)
  if (sub.listeners.length === 0) {
    subscriptions.delete(name)
    pusher?.unsubscribe(sub.wireName)
  }
}

export function channelStatus(name: string): ChannelStatus {
  return subscriptions.get(name)?.status ?? null
}

export function activeChannels(): string[] {
  return [...subscriptions.keys()]
}

registerChannelLeaver((prefix) => {
  for (const name of [...subscriptions.keys()]) if (!prefix || name.startsWith(prefix)) leaveChannel(name, true)
})
