import type { PermissionRef } from '@/core/stores/permissions.store'

export interface MenuItem {
  heading: string
  icon?: string
  route?: string
  link?: string
  key?: string
  pages?: MenuItem[]
  permission?: PermissionRef
  permissionAny?: PermissionRef[]
  onlyInCompanyMode?: boolean
  activePaths?: string[]
}

export interface MenuContext {
  hasPermission: (module: string, action: string) => boolean
  companySelected: boolean
}
