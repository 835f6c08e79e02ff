import type { App } from 'vue'
import { permissionDirective } from './permission-directive'

export { permissionDirective }
export { usePermissionsStore } from '@/core/stores/permissions.store'
export type { PermissionRef, PermissionAction, PermissionMap } from '@/core/stores/permissions.store'

export const PERMISSION_MODULE_GROUPS: Record<string, string[]> = {
  basics: ['dashboard', 'global_search', 'messaging', 'file_manager'],
  sales: ['quotes', 'contracts', 'customers', 'orders', 'pricing'],
  warehouse: ['inventory', 'wholesale', 'suppliers', 'supplier_hub', 'collections', 'labels'],
  operations: ['boards', 'work_requests', 'renting', 'maintenance', 'cute_plan'],
  team: ['employees', 'employee_maintenance', 'roles'],
  system: ['activity_log'],
}

export const ACTION_ICONS: Record<string, string> = {
  view: 'fas fa-eye',
  create: 'fas fa-plus',
  edit: 'fas fa-pen',
  delete: 'fas fa-trash',
}

export function installPermissionDirective(app: App): void {
  app.directive('permission', permissionDirective)
}
