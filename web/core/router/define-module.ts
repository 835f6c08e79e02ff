import type { PermissionAction, PermissionRef } from '@/core/stores/permissions.store'
import type { AppModule } from './module.types'

/** Types a module description; core collects every `web/modules/<area>/<area>.module.ts`. */
export function defineModule(module: AppModule): AppModule {
  return module
}

/** A permission pair: `can('customers')`, `can('customers', 'edit')`. */
export function can(module: string, action: PermissionAction = 'view'): PermissionRef {
  return { module, action }
}
