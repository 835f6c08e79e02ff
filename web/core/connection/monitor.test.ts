import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { useConnectionStore } from '@/core/stores/connection.store'
import { toast } from '@/core/toast'
import {
  checkNow,
  defaultProbe,
  installMonitor,
  reportNetworkError,
  reportResponse,
  setProbe,
  uninstallMonitor,
} from './monitor'
import OfflineIndicator from './OfflineIndicator.vue'

describe('connectivity monitor', () => {
  let probe: ReturnType<typeof vi.fn<() => Promise<boolean>>>

  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
    probe = vi.fn(() => Promise.resolve(false))
    setProbe(probe)
    installMonitor()
  })
  afterEach(() => {
    uninstallMonitor()
    setProbe(null)
    vi.useRealTimers()
  })

  it('collapses ten network errors within 400 ms into one probe, then retries every 5000 ms', async () => {
    for (let i = 0; i < 10; i++) {
      reportNetworkError()
      await vi.advanceTimersByTimeAsync(30)
    }
    expect(probe).toHaveBeenCalledTimes(0)
    await vi.advanceTimersByTimeAsync(100)
    expect(probe).toHaveBeenCalledTimes(1)
    expect(useConnectionStore().isOffline).toBe(true)
    await vi.advanceTimersByTimeAsync(4999)
    expect(probe).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(probe).toHaveBeenCalledTimes(2)
  })

  it('aborts a hung probe after 4000 ms and probes again 5000 ms later', async () => {
    setProbe(defaultProbe)
    const fetchMock = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_ok, fail) => init.signal?.addEventListener('abort', () => fail(new Error('aborted')))),
    )
    vi.stubGlobal('fetch', fetchMock)
    const result = checkNow()
    await vi.advanceTimersByTimeAsync(3999)
    expect(useConnectionStore().isChecking).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(await result).toBe(false)
    expect(useConnectionStore().isOffline).toBe(true)
    expect(fetchMock.mock.calls[0][1]).toMatchObject({ method: 'HEAD', cache: 'no-store', mode: 'no-cors' })
    await vi.advanceTimersByTimeAsync(5000)
    expect(fetchMock).toHaveBeenCalledTimes(2)
    vi.unstubAllGlobals()
  })

  it('an answer while offline brings the client online without a probe', async () => {
    await checkNow()
    expect(useConnectionStore().isOffline).toBe(true)
    probe.mockClear()
    reportResponse()
    expect(useConnectionStore().isOffline).toBe(false)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(probe).not.toHaveBeenCalled()
  })

  it('the window offline event goes offline at once; online probes first', async () => {
    window.dispatchEvent(new Event('offline'))
    expect(useConnectionStore().isOffline).toBe(true)
    expect(probe).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(probe).not.toHaveBeenCalled()
    probe.mockResolvedValue(true)
    window.dispatchEvent(new Event('online'))
    await vi.advanceTimersByTimeAsync(0)
    expect(probe).toHaveBeenCalledTimes(1)
    expect(useConnectionStore().isOffline).toBe(false)
  })

  it('network errors start no probe while nobody monitors', async () => {
    uninstallMonitor()
    reportNetworkError()
    await vi.advanceTimersByTimeAsync(1000)
    expect(probe).not.toHaveBeenCalled()
    installMonitor()
  })
})

describe('OfflineIndicator', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
    setProbe(() => Promise.resolve(false))
  })
  afterEach(() => {
    setProbe(null)
    vi.useRealTimers()
  })

  it('shows the pill while offline and "Connection restored" when an answer arrives', async () => {
    const success = vi.spyOn(toast, 'success').mockImplementation(() => undefined)
    const wrapper = mount(defineComponent({ render: () => h(OfflineIndicator) }))
    await checkNow()
    await nextTick()
    expect(wrapper.text()).toContain('No internet connection')
    expect(wrapper.text()).toContain('Check again')
    reportResponse() // e.g. a 500 from the back end
    await nextTick()
    expect(wrapper.find('[data-test="offline-indicator"]').exists()).toBe(false)
    expect(success).toHaveBeenCalledWith('Connection restored', 2500)
    expect(useConnectionStore().lostAt).toBeNull()
    wrapper.unmount()
  })
})
