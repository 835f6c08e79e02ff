// When and how the desktop program updates itself. Only inside the desktop host.
import { HostChannel, invoke, isDesktopHost } from '@/core/host'
import { useUpdaterStore } from '@/core/stores/updater.store'

export const FIRST_CHECK_DELAY_MS = 5000
export const CHECK_INTERVAL_MS = 10_800_000
export const FRESH_START_WINDOW_MS = 180_000
export const CRITICAL_COUNTDOWN_S = 60

export interface UpdateInfo {
  rid: number
  version: string
  rawJson?: Record<string, unknown> | null
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown }

export interface UpdaterHost {
  isDesktop(): boolean
  check(): Promise<UpdateInfo | null>
  download(rid: number, onEvent: (e: DownloadEvent) => void): Promise<number>
  install(updateRid: number, bytesRid: number): Promise<void>
  close(rid: number): Promise<void>
  restart(): Promise<void>
  now(): number
}

export const desktopUpdaterHost: UpdaterHost = {
  isDesktop: isDesktopHost,
  check: () => invoke<UpdateInfo | null>('plugin:updater|check'),
  async download(rid, onEvent) {
    const channel = new HostChannel<DownloadEvent>(onEvent)
    try {
      return await invoke<number>('plugin:updater|download', { onEvent: channel, rid })
    } finally {
      channel.close()
    }
  },
  install: (updateRid, bytesRid) => invoke<void>('plugin:updater|install', { updateRid, bytesRid }),
  close: (rid) => invoke<void>('plugin:resources|close', { rid }),
  restart: () => invoke<void>('plugin:process|restart'),
  now: () => Date.now(),
}

function isCritical(info: UpdateInfo): boolean {
  return info.rawJson?.critical === true
}

export function createAutoUpdates(host: UpdaterHost) {
  let started = false
  let startedAt = 0
  let handle: UpdateInfo | null = null
  let bytesRid: number | null = null
  let firstTimer: ReturnType<typeof setTimeout> | null = null
  let periodicTimer: ReturnType<typeof setInterval> | null = null
  let countdownTimer: ReturnType<typeof setInterval> | null = null

  const store = () => useUpdaterStore()

  async function check(): Promise<UpdateInfo | null> {
    try {
      return (await host.check()) ?? null
    } catch (err) {
      console.warn('[updater] nie udało się sprawdzić wersji', err)
      return null
    }
  }

  async function releaseHandle() {
    const h = handle
    handle = null
    bytesRid = null
    if (h) await host.close(h.rid).catch(() => undefined)
  }

  async function download(): Promise<boolean> {
    if (!handle) {
      store().setError()
      return false
    }
    const s = store()
    s.startDownload()
    try {
      bytesRid = await host.download(handle.rid, (e) => {
        if (e.event === 'Started') s.setTotalBytes(e.data?.contentLength ?? null)
        else if (e.event === 'Progress') s.addDownloadedBytes(e.data.chunkLength)
      })
      return true
    } catch (err) {
      console.warn('[updater] nie udało się pobrać aktualizacji', err)
      await releaseHandle()
      s.setError()
      return false
    }
  }

  async function install(): Promise<void> {
    const s = store()
    if (!handle || bytesRid === null) {
      s.setError()
      return
    }
    s.setInstalling()
    try {
      await host.install(handle.rid, bytesRid)
      await host.restart()
    } catch (err) {
      console.warn('[updater] nie udało się zainstalować aktualizacji', err)
      s.setError()
    }
  }

  function stopCountdown() {
    if (countdownTimer !== null) clearInterval(countdownTimer)
    countdownTimer = null
  }

  function startCountdown() {
    stopCountdown()
    store().setCountdown(CRITICAL_COUNTDOWN_S)
    countdownTimer = setInterval(() => {
      if (store().tickCountdown() <= 0) {
        stopCountdown()
        void startUpdate()
      }
    }, 1000)
  }

  async function firstCheck() {
    const found = await check()
    if (!found) return
    handle = found
    store().setAvailable(found.version, isCritical(found))
    if (!(await download())) return
    if (isCritical(found) || host.now() - startedAt <= FRESH_START_WINDOW_MS) await install()
    else store().setDownloaded()
  }

  async function periodicCheck() {
    const stage = store().stage
    if (stage !== 'idle' && stage !== 'error') return
    const found = await check()
    if (!found) return
    if (handle && handle.rid !== found.rid) await releaseHandle()
    handle = found
    store().setAvailable(found.version, isCritical(found))
    if (isCritical(found)) startCountdown()
  }

  function startAutoUpdates() {
    if (started || !host.isDesktop()) return
    started = true
    startedAt = host.now()
    firstTimer = setTimeout(() => {
      firstTimer = null
      void firstCheck()
      periodicTimer = setInterval(() => void periodicCheck(), CHECK_INTERVAL_MS)
    }, FIRST_CHECK_DELAY_MS)
  }

  async function startUpdate() {
    stopCountdown()
    store().setCountdown(null)
    const stage = store().stage
    if (stage === 'downloading' || stage === 'installing') return
    if (!handle) {
      store().setError()
      return
    }
    if (stage === 'available' || bytesRid === null) {
      if (!(await download())) return
    }
    await install()
  }

  async function retryUpdate() {
    stopCountdown()
    await releaseHandle()
    store().reset()
    const found = await check()
    if (!found) return
    handle = found
    store().setAvailable(found.version, isCritical(found))
    await startUpdate()
  }

  function dismiss() {
    store().dismiss()
  }

  function stop() {
    if (firstTimer !== null) clearTimeout(firstTimer)
    if (periodicTimer !== null) clearInterval(periodicTimer)
    stopCountdown()
    firstTimer = periodicTimer = null
    started = false
  }

  return { startAutoUpdates, startUpdate, retryUpdate, dismiss, stop }
}

let shared: ReturnType<typeof createAutoUpdates> | null = null

export function useAutoUpdates() {
  shared ??= createAutoUpdates(desktopUpdaterHost)
  return shared
}
