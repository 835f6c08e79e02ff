import { afterEach, describe, expect, it } from 'vitest'

import { desktopStartup } from '@/core/host'

describe('desktopStartup', () => {
  afterEach(() => {
    delete window.__KELVANE_DESKTOP__
    delete window.__KELVANE_STARTUP__
  })

  it('is empty outside the desktop host, even when a page sets the object', () => {
    window.__KELVANE_STARTUP__ = { apiUrl: 'http://evil.example/api' }
    expect(desktopStartup()).toEqual({})
  })

  it('keeps only well-formed settings', () => {
    window.__KELVANE_DESKTOP__ = true
    window.__KELVANE_STARTUP__ = { apiUrl: 'http://127.0.0.1:8795/api', liveHost: 'ws.example.com', livePort: 6001 }
    expect(desktopStartup()).toEqual({
      apiUrl: 'http://127.0.0.1:8795/api',
      liveHost: 'ws.example.com',
      livePort: 6001,
    })
    window.__KELVANE_STARTUP__ = { apiUrl: 'javascript:alert(1)', liveHost: 7, livePort: 70000 }
    expect(desktopStartup()).toEqual({})
  })
})
