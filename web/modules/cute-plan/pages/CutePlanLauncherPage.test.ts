// The launcher's list query: scope, material and search go to the list call, newest first, 25 a page.
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { useAuthStore } from '@/core/stores/auth.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { cutePlanProvider } from '../cute-plan.provider'
import CutePlanLauncherPage from './CutePlanLauncherPage.vue'

vi.mock('@/core/toast', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn(), show: vi.fn() },
}))

const empty = { results: [], total_results: 0, total_pages: 0, current_page: 1 }

function mountLauncher() {
  const pinia = createPinia()
  setActivePinia(pinia)
  useAuthStore().user = { id: 7 } as never
  usePermissionsStore().$patch({ isOwner: true, isLoaded: true })
  const stub = { template: '<div />' }
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/cute-plan-kelvane', name: 'cute-plan-launcher-page', component: stub },
      { path: '/cute-plan-kelvane/edytor/:planId?', name: 'cute-plan-editor-page', component: stub },
      { path: '/cute-plans', name: 'cute-plans-page', component: stub },
    ],
  })
  return mount(CutePlanLauncherPage, { global: { plugins: [pinia, router] } })
}

describe('plan launcher', () => {
  beforeEach(() => vi.restoreAllMocks())

  it('asks for the newest 25, then mine with the search, then by material from page 1', async () => {
    const list = vi.spyOn(cutePlanProvider, 'list').mockResolvedValue(empty as never)
    const wrapper = mountLauncher()
    await flushPromises()
    const base = { page: 1, limit: 25, sortBy: 'updated_at', sortDir: 'desc' }
    expect(list).toHaveBeenLastCalledWith({ ...base, filters: {} })

    await wrapper.get('[data-test="scope-mine"]').trigger('click')
    await wrapper.get('[data-test="launcher-search"]').setValue('  szafa ')
    await wrapper.get('form[role="search"]').trigger('submit')
    await flushPromises()
    expect(list).toHaveBeenLastCalledWith({ ...base, filters: { search: ['szafa'], created_by: ['7'] } })

    await wrapper.get('[data-test="material-glass"]').trigger('click')
    await flushPromises()
    expect(list).toHaveBeenLastCalledWith({
      ...base,
      filters: { search: ['szafa'], material: ['glass'], created_by: ['7'] },
    })
    wrapper.unmount()
  })

  it('a row opens its More menu with open, duplicate and delete', async () => {
    const row = { id: 3, name: 'Kuchnia Nowak', sheet_count: 0, part_count: 4, total_cost: 0, waste_percent: 0 }
    vi.spyOn(cutePlanProvider, 'list').mockResolvedValue({ ...empty, results: [row], total_results: 1 } as never)
    const wrapper = mountLauncher()
    await flushPromises()
    expect(wrapper.get('[data-test="launcher-row"]').text()).toContain('Kuchnia Nowak')
    await wrapper.get('[data-test="launcher-row-menu"]').trigger('click')
    expect(wrapper.findAll('.cute-row-menu .dropdown-item')).toHaveLength(3)
    wrapper.unmount()
  })
})
