import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, reactive } from 'vue'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { OPEN_GROUPS_KEY } from './menu-logic'

const route = reactive({ path: '/customers', fullPath: '/customers' })
vi.mock('vue-router', () => ({ useRoute: () => route }))

const { useSidebarMenu } = await import('./use-sidebar-menu')

function mountMenu() {
  let menu!: ReturnType<typeof useSidebarMenu>
  mount(
    defineComponent({
      setup() {
        menu = useSidebarMenu()
        return () => h('div')
      },
    }),
  )
  return menu
}

describe('sidebar group state across a start', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    localStorage.clear()
  })

  it('a collapsed group holding the active page stays collapsed while the permissions reload', async () => {
    localStorage.setItem(OPEN_GROUPS_KEY, JSON.stringify({ pinned: [], collapsed: ['sales'] }))
    const companies = useCompaniesStore()
    const permissions = usePermissionsStore()
    permissions.isLoading = true
    const menu = mountMenu()

    // Companies arrive first; the permissions are still on their way, the menu holds no customers entry.
    companies.setSelectedCompany({ id: 1, name: 'Demo' } as never)
    companies.isLoadingCompanies = false
    await nextTick()
    expect(JSON.parse(localStorage.getItem(OPEN_GROUPS_KEY)!).collapsed).toEqual(['sales'])

    permissions.permissions = { customers: ['view'] }
    permissions.isLoaded = true
    permissions.isLoading = false
    await nextTick()
    expect(menu.activeLeaf.value?.route).toBe('/customers')
    expect(menu.isOpen('sales')).toBe(false)
    expect(JSON.parse(localStorage.getItem(OPEN_GROUPS_KEY)!).collapsed).toEqual(['sales'])

    // Once settled, leaving the group's pages forgets the collapse.
    route.path = '/settings'
    route.fullPath = '/settings'
    await nextTick()
    expect(JSON.parse(localStorage.getItem(OPEN_GROUPS_KEY)!).collapsed).toEqual([])
  })
})
