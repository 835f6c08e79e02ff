import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import { apiGet } from '@/core/api'
import { useCompaniesStore } from './companies.store'

export type PermissionAction = 'view' | 'create' | 'edit' | 'delete'

export interface PermissionRef {
  module: string
  action: PermissionAction
}

export type PermissionMap = Record<string, string[]>

interface MyPermissionsAnswer {
  is_owner: boolean
  role: unknown
  permissions: PermissionMap | null
}

export const usePermissionsStore = defineStore('permissions', () => {
  const companies = useCompaniesStore()

  const isOwner = ref(false)
  const currentRole = ref<unknown>(null)
  const permissions = ref<PermissionMap>({})
  const isLoaded = ref(false)
  const isLoading = ref(false)

  // One shared request per company: a load started for the previous company
  // must not be joined by (or answer for) the newly selected one.
  let pending: { companyId: number | null; promise: Promise<void> } | null = null

  function currentCompanyId(): number | null {
    return companies.selectedCompanyId
  }

  function initPermissions(): Promise<void> {
    const companyId = currentCompanyId()
    if (pending && pending.companyId === companyId) return pending.promise
    isLoading.value = true
    const entry: { companyId: number | null; promise: Promise<void> } = { companyId, promise: Promise.resolve() }
    entry.promise = (async () => {
      try {
        const answer = await apiGet<MyPermissionsAnswer>('companies/my-permissions')
        if (pending !== entry || currentCompanyId() !== companyId) return
        isOwner.value = Boolean(answer.is_owner)
        currentRole.value = answer.role ?? null
        permissions.value = answer.permissions ?? {}
        isLoaded.value = true
      } catch (error) {
        console.error('Loading permissions failed', error)
      } finally {
        if (pending === entry) {
          pending = null
          isLoading.value = false
        }
      }
    })()
    pending = entry
    return entry.promise
  }

  function clearPermissions(): void {
    pending = null
    isLoading.value = false
    isLoaded.value = false
    isOwner.value = false
    currentRole.value = null
    permissions.value = {}
  }

  function hasPermission(module: string, action: string): boolean {
    if (isOwner.value) return true
    return (permissions.value[module] ?? []).includes(action)
  }

  function hasAnyPermission(module: string): boolean {
    if (isOwner.value) return true
    return (permissions.value[module] ?? []).length > 0
  }

  const can = (module: string, action: string) => computed(() => hasPermission(module, action))
  const canAny = (module: string) => computed(() => hasAnyPermission(module))

  watch(
    () => companies.selectedCompanyId,
    (id, previous) => {
      if (id === previous) return
      if (id == null) {
        clearPermissions()
        return
      }
      clearPermissions()
      void initPermissions()
    },
    { flush: 'sync' },
  )

  return {
    isOwner,
    currentRole,
    permissions,
    isLoaded,
    isLoading,
    initPermissions,
    hasPermission,
    hasAnyPermission,
    can,
    canAny,
    clearPermissions,
  }
})
