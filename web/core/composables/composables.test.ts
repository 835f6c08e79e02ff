import { describe, expect, it, vi } from 'vitest'
import { useAction } from './use-action'
import { useLatest } from './use-latest'

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }))
vi.mock('@/core/toast', () => ({ toast }))

describe('useAction', () => {
  it('refuses a second press while running and tells the outcome', async () => {
    let finish!: () => void
    const action = vi.fn(() => new Promise<void>((r) => (finish = r)))
    const { busy, run } = useAction(action, { success: 'common.actions.close' })
    const first = run()
    expect(busy.value).toBe(true)
    expect(await run()).toBe(false)
    expect(action).toHaveBeenCalledOnce()
    finish()
    expect(await first).toBe(true)
    expect(busy.value).toBe(false)
    expect(toast.success).toHaveBeenCalledWith('Close', 3000)
  })

  it('hands the error to the failure handler, which may show nothing', async () => {
    const failure = vi.fn((e: { message: string }) => (e.message === 'quiet' ? null : `failed: ${e.message}`))
    const { run } = useAction((code: string) => Promise.reject({ message: code }), { failure, toastMs: 4000 })
    expect(await run('quiet')).toBe(false)
    expect(toast.error).not.toHaveBeenCalled()
    await run('loud')
    expect(toast.error).toHaveBeenCalledWith('failed: loud', 4000)
  })
})

describe('useLatest', () => {
  it('keeps only the newest ticket current', () => {
    const latest = useLatest()
    const first = latest.begin()
    const second = latest.begin()
    expect([first(), second()]).toEqual([false, true])
    latest.cancel()
    expect(second()).toBe(false)
  })
})
