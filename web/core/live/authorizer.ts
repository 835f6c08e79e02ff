import type {
  ChannelAuthorizationCallback,
  ChannelAuthorizationRequestParams,
} from 'pusher-js/types/src/core/auth/options'
import { getToken } from '@/core/auth/token'

/**
 * Signs a private channel through the API: a JSON body, the token read now
 * (so a new sign-in is used by the next subscription), no company header.
 */
export function createChannelAuthorizer(endpoint: string, fetchImpl: typeof fetch = (...a) => fetch(...a)) {
  return (params: ChannelAuthorizationRequestParams, callback: ChannelAuthorizationCallback): void => {
    fetchImpl(endpoint, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        Authorization: `Bearer ${getToken() ?? ''}`,
      },
      body: JSON.stringify({ socket_id: params.socketId, channel_name: params.channelName }),
    })
      .then(async (response) => {
        if (!response.ok) {
          callback(new Error(`broadcasting/auth ${response.status}`), null)
          return
        }
        callback(null, await response.json())
      })
      .catch((error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), null))
  }
}
