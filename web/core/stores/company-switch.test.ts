import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const apiGet = vi.fn()
vi.mock('@/core/api', () => ({
  apiGet: (...a: unknown[]) => apiGet(...a),
  apiPost: vi.fn(),
  apiPut: vi.fn(),
  ApiClient: { setHeader: vi.fn() },
}))

import { useCompaniesStore } from './companies.store'
import { usePermissionsStore } from './permissions.store'
import { useUserShortcutsStore } from './user-shortcuts.store'
import { useAuthStore } from './auth.store'
import { installCompanyChannelWatch } from '@/core/live/company-channels'
import { registerChannelLeaver } from '@/core/live/channel-registry'

const a = { id: 1, name: 'A' }
const b = { id: 2, name: 'B' }

describe('company context', () => {
  beforeEach(() => {
    localStorage.clear()
    setActivePinia(createPinia())
    apiGet.mockReset()
  })

  it('a company switch reloads the permissions for the new company and leaves its channels', async () => {
    const left: (string | undefined)[] = []
    registerChannelLeaver((prefix) => left.push(prefix))
    apiGet.mockImplementation(async (url: string) => {
      if (url === 'companies') return [a, b]
      const id = localStorage.getItem('selectedCompanyId')
      return { is_owner: false, role: null, permissions: id === '2' ? { orders: ['view'] } : { quotes: ['view'] } }
    })
    const companies = useCompaniesStore()
    const permissions = usePermissionsStore()
    installCompanyChannelWatch()
    await companies.initCompanies()
    await permissions.initPermissions()
    expect(permissions.hasPermission('quotes', 'view')).toBe(true)

    companies.setSelectedCompany(b)
    expect(permissions.isLoaded).toBe(false)
    expect(left).toContain('company.1.')
    await permissions.initPermissions()
    expect(permissions.hasPermission('quotes', 'view')).toBe(false)
    expect(permissions.hasPermission('orders', 'view')).toBe(true)
  })

  it('drops a permission answer that arrives for the previous company', async () => {
    let release: (v: unknown) => void = () => {}
    apiGet.mockImplementationOnce(() => new Promise((r) => (release = r)))
    const companies = useCompaniesStore()
    const permissions = usePermissionsStore()
    companies.setSelectedCompany(a)
    const first = permissions.initPermissions()
    apiGet.mockResolvedValueOnce({ is_owner: false, role: null, permissions: { orders: ['view'] } })
    companies.setSelectedCompany(b)
    const second = permissions.initPermissions()
    release({ is_owner: true, role: null, permissions: {} })
    await Promise.all([first, second])
    expect(permissions.isOwner).toBe(false)
    expect(permissions.hasPermission('orders', 'view')).toBe(true)
  })

  it('sign-out clears companies, permissions and shortcuts of the previous user', async () => {
    localStorage.setItem('id_token', 't')
    apiGet.mockImplementation(async (url: string) => {
      if (url === 'companies') return [a]
      if (url === 'companies/user-shortcuts')
        return { shortcuts: [{ shortcut_key: 'board', is_visible: true, sort_order: 1 }] }
      return { is_owner: true, role: null, permissions: {} }
    })
    const companies = useCompaniesStore()
    const permissions = usePermissionsStore()
    const shortcuts = useUserShortcutsStore()
    await companies.initCompanies()
    await permissions.initPermissions()
    await shortcuts.initShortcuts()
    expect(shortcuts.visibleShortcuts).toHaveLength(1)

    useAuthStore().logout()
    expect(localStorage.getItem('id_token')).toBeNull()
    expect(companies.companies).toEqual([])
    expect(permissions.isLoaded).toBe(false)
    expect(permissions.isOwner).toBe(false)
    expect(shortcuts.shortcuts).toEqual([])
    expect(shortcuts.isInitialized).toBe(false)
  })
})
