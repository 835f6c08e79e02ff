import { describe, expect, it, vi, afterEach } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { DASHBOARD_REFRESH_MS, mergeDashboard, useDashboard } from './composables/use-dashboard'
import { dashboardWidgets, sortWidgets, widgetsFor } from './widget-registry'
import type { DashboardData } from './dashboard.types'

const Stub = defineComponent({ render: () => h('div') })

describe('dashboard widgets', () => {
  it('orders definitions, drops invalid ones and keeps the first of a repeated key', () => {
    const list = sortWidgets([
      { key: 'b', order: 20, component: Stub },
      null,
      { key: 'a', order: 20, component: Stub },
      { key: 'first', order: 10, component: Stub, width: 'half' },
      { key: 'b', order: 1, component: Stub },
      { order: 5, component: Stub },
    ])
    expect(list.map((w) => [w.key, w.order, w.width])).toEqual([
      ['first', 10, 'half'],
      ['a', 20, 'full'],
      ['b', 20, 'full'],
    ])
  })

  it('shows only the areas present in the answer, so a missing one leaves no gap', () => {
    const all = sortWidgets([
      { key: 'maintenance_alerts', order: 70, component: Stub },
      { key: 'customers_overview', order: 130, component: Stub },
    ])
    expect(widgetsFor({ customers_overview: {} }, all).map((w) => w.key)).toEqual(['customers_overview'])
  })

  it('finds the widgets modules place in their own folders', () => {
    expect(dashboardWidgets.map((w) => w.key)).toContain('customers_overview')
  })
})

describe('dashboard loading and refresh', () => {
  afterEach(() => vi.useRealTimers())

  const held: DashboardData = {
    generated_at: '2026-01-01T10:00:00Z',
    modules: { financial_summary: { revenue_today: 5 }, daily_summary: { overdue_tasks: 1 } },
  }

  it('merges refreshed areas over the held ones and takes the new time', () => {
    const fresh = { generated_at: '2026-01-01T10:01:00Z', modules: { daily_summary: { overdue_tasks: 3 } } }
    expect(mergeDashboard(held, fresh)).toEqual({
      generated_at: '2026-01-01T10:01:00Z',
      modules: { financial_summary: { revenue_today: 5 }, daily_summary: { overdue_tasks: 3 } },
    })
  })

  it('asks for the three summary areas every minute; a failed refresh changes nothing; leaving stops it', async () => {
    vi.useFakeTimers()
    const getDashboard = vi
      .fn()
      .mockResolvedValueOnce(held)
      .mockRejectedValueOnce({ message: 'network-error', status: 0 })
      .mockResolvedValueOnce({ generated_at: 'later', modules: { daily_summary: { overdue_tasks: 9 } } })
    let api!: ReturnType<typeof useDashboard>
    const wrapper = mount(
      defineComponent({
        setup() {
          api = useDashboard({ getDashboard })
          api.start()
          return () => h('div')
        },
      }),
    )
    await vi.waitFor(() => expect(api.data.value).toEqual(held))
    expect(getDashboard).toHaveBeenLastCalledWith()

    await vi.advanceTimersByTimeAsync(DASHBOARD_REFRESH_MS)
    expect(getDashboard).toHaveBeenLastCalledWith(['daily_summary', 'unread_messages', 'upcoming_events'])
    expect(api.data.value).toEqual(held)

    await vi.advanceTimersByTimeAsync(DASHBOARD_REFRESH_MS)
    expect(api.data.value?.modules.daily_summary).toEqual({ overdue_tasks: 9 })
    expect(api.data.value?.modules.financial_summary).toEqual({ revenue_today: 5 })

    wrapper.unmount()
    await nextTick()
    await vi.advanceTimersByTimeAsync(DASHBOARD_REFRESH_MS * 3)
    expect(getDashboard).toHaveBeenCalledTimes(3)
  })
})
