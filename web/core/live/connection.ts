import Pusher from 'pusher-js'
import { liveSettings } from './live-config'
import { createChannelAuthorizer } from './authorizer'

let client: Pusher | null | undefined

/** The one connection of this client start; null when live events are off. */
export function getLiveClient(): Pusher | null {
  if (client !== undefined) return client
  const settings = liveSettings()
  if (!settings) {
    client = null
    return client
  }
  client = new Pusher(settings.key, {
    cluster: settings.cluster,
    wsHost: settings.wsHost,
    wsPort: settings.wsPort,
    wssPort: settings.wsPort,
    forceTLS: settings.forceTLS,
    enabledTransports: ['ws', 'wss'],
    disableStats: true,
    channelAuthorization: { customHandler: createChannelAuthorizer(settings.authEndpoint) },
  })
  return client
}

/** For tests: use the given client (or none). */
export function setLiveClient(next: Pusher | null | undefined): void {
  client = next
}
