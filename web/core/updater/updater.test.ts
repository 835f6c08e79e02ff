import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useUpdaterStore } from '@/core/stores/updater.store'
import { createAutoUpdates, type UpdateInfo, type UpdaterHost } from './use-auto-updates'

function fakeHost(overrides: Partial<Record<keyof UpdaterHost, unknown>> = {}) {
  const host = {
    isDesktop: () => true,
    check: vi.fn<() => Promise<UpdateInfo | null>>(() => Promise.resolve(null)),
    download: vi.fn<UpdaterHost['download']>(async (_rid, onEvent) => {
      onEvent({ event: 'Started', data: { contentLength: 200 } })
      onEvent({ event: 'Progress', data: { chunkLength: 50 } })
      return 99
    }),
    install: vi.fn(() => Promise.resolve()),
    close: vi.fn(() => Promise.resolve()),
    restart: vi.fn(() => Promise.resolve()),
    now: () => Date.now(),
    ...overrides,
  }
  return host as typeof host & UpdaterHost
}

const release = (critical?: boolean): UpdateInfo => ({
  rid: 1,
  version: '1.1.0',
  rawJson: critical === undefined ? {} : { critical },
})

describe('updater store', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('tracks progress, visibility and blocking through the stages', () => {
    const s = useUpdaterStore()
    expect(s.isVisible).toBe(false)
    s.setAvailable('2.0.0', true)
    expect([s.stage, s.isVisible, s.isBlocking]).toEqual(['available', true, true])
    s.dismiss()
    expect(s.isVisible).toBe(false)
    s.startDownload()
    expect(s.isVisible).toBe(true) // a stage change shows it again
    s.setTotalBytes(0)
    s.addDownloadedBytes(10)
    expect(s.progress).toBeNull()
    s.setTotalBytes(30)
    s.addDownloadedBytes(30)
    expect(s.progress).toBe(100)
    s.setCountdown(1)
    expect([s.tickCountdown(), s.tickCountdown()]).toEqual([0, 0])
    s.setError()
    expect([s.isBlocking, s.countdown]).toEqual([false, null])
    s.reset()
    expect([s.stage, s.version, s.isCritical]).toEqual(['idle', null, false])
  })
})

describe('automatic updates', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
  })
  afterEach(() => vi.useRealTimers())

  it('never checks outside the desktop host', async () => {
    const host = fakeHost({ isDesktop: () => false })
    createAutoUpdates(host).startAutoUpdates()
    await vi.advanceTimersByTimeAsync(11_000_000)
    expect(host.check).not.toHaveBeenCalled()
  })

  it.each([
    ['2 minutes: installs without a click', 120_000, 'installing', 1],
    ['4 minutes: waits in "downloaded"', 240_000, 'downloaded', 0],
  ])('first check, download finishing after %s', async (_name, downloadMs, stage, installs) => {
    const host = fakeHost({
      check: vi.fn(() => Promise.resolve(release())),
      download: vi.fn(() => new Promise<number>((ok) => setTimeout(() => ok(7), downloadMs - 5000))),
    })
    createAutoUpdates(host).startAutoUpdates()
    await vi.advanceTimersByTimeAsync(4999)
    expect(host.check).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(downloadMs)
    expect(host.install).toHaveBeenCalledTimes(installs)
    expect(useUpdaterStore().stage).toBe(stage)
  })

  it('a critical release from a periodic check starts exactly 60 s later', async () => {
    const host = fakeHost()
    const updates = createAutoUpdates(host)
    updates.startAutoUpdates()
    await vi.advanceTimersByTimeAsync(5000) // first check: nothing
    vi.mocked(host.check).mockResolvedValue(release(true))
    await vi.advanceTimersByTimeAsync(10_800_000)
    const s = useUpdaterStore()
    expect([s.stage, s.countdown]).toEqual(['available', 60])
    await vi.advanceTimersByTimeAsync(59_000)
    expect(host.download).not.toHaveBeenCalled()
    expect(s.countdown).toBe(1)
    await vi.advanceTimersByTimeAsync(1000)
    expect(host.download).toHaveBeenCalledTimes(1)
    expect(host.install).toHaveBeenCalledTimes(1)
    expect(host.restart).toHaveBeenCalledTimes(1)
  })

  it('a periodic check during a download does nothing; a manifest without "critical" is not critical', async () => {
    let finish: (rid: number) => void = () => undefined
    const host = fakeHost({
      check: vi.fn(() => Promise.resolve(release())),
      download: vi.fn(() => new Promise<number>((ok) => (finish = ok))),
    })
    createAutoUpdates(host).startAutoUpdates()
    await vi.advanceTimersByTimeAsync(5000)
    expect(useUpdaterStore().stage).toBe('downloading')
    expect(useUpdaterStore().isCritical).toBe(false)
    await vi.advanceTimersByTimeAsync(10_800_000)
    expect(host.check).toHaveBeenCalledTimes(1)
    finish(3)
    await vi.advanceTimersByTimeAsync(0)
    expect(useUpdaterStore().stage).toBe('downloaded')
  })

  it('a failed download releases the handle and shows the error; retry checks again and installs', async () => {
    const host = fakeHost({ check: vi.fn(() => Promise.resolve(release())) })
    vi.mocked(host.download).mockRejectedValueOnce(new Error('signature'))
    const updates = createAutoUpdates(host)
    updates.startAutoUpdates()
    await vi.advanceTimersByTimeAsync(5000)
    expect(useUpdaterStore().stage).toBe('error')
    expect(host.close).toHaveBeenCalledWith(1)
    await updates.retryUpdate()
    expect(host.download).toHaveBeenCalledTimes(2)
    expect(host.install).toHaveBeenCalledWith(1, 99)
  })
})
