import { describe, expect, it } from 'vitest'

import { liveSettings } from './live-config'

const desktop = { protocol: 'kelvane:', origin: 'kelvane://app', href: 'kelvane://app/' } as Location
const env = { VITE_PUSHER_APP_KEY: 'kelvane', VITE_API_URL: '/api', VITE_DESKTOP_API_URL: 'http://127.0.0.1:8790/api' }

describe('liveSettings', () => {
  it('follows the API address the desktop host was started with', () => {
    const s = liveSettings(env, desktop, { apiUrl: 'http://10.0.0.5:8795/api' })
    expect(s).toMatchObject({
      wsHost: '10.0.0.5',
      wsPort: 8795,
      authEndpoint: 'http://10.0.0.5:8795/api/broadcasting/auth',
    })
  })

  it('takes the live-event host and port given at start over the API address', () => {
    const s = liveSettings(env, desktop, {
      apiUrl: 'http://10.0.0.5:8795/api',
      liveHost: 'ws.example.com',
      livePort: 6001,
    })
    expect(s).toMatchObject({ wsHost: 'ws.example.com', wsPort: 6001 })
  })

  it('keeps the build-time desktop default when the host was given nothing', () => {
    expect(liveSettings(env, desktop, {})).toMatchObject({ wsHost: '127.0.0.1', wsPort: 8790 })
  })
})
