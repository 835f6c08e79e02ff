import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import type { PermissionRef } from '@/core/stores/permissions.store'
import type { MarketplaceAccess } from './marketplace-access'

export type MarketplaceAccessKind = 'any' | 'buyer' | 'seller'

/** What the guard needs from the rest of the client (stores, settings). */
export interface GuardDeps {
  beforeEach: (to: RouteLocationNormalized) => void
  /** The modules' texts (not part of the sign-in screen's code); resolves once they are there. */
  loadCatalogs?: () => Promise<void>
  verifyAuth: () => Promise<void>
  hasToken: () => boolean
  mustChangePassword: () => boolean
  /** Whether a user object is known (from sign-in or a session check). */
  userKnown: () => boolean
  hasStoredCompanyId: () => boolean
  initCompanies: () => Promise<void>
  permissionsLoaded: () => boolean
  initPermissions: () => Promise<void>
  hasPermission: (module: string, action: string) => boolean
  marketplaceEnabled: () => boolean
  loadMarketplaceAccess: () => Promise<MarketplaceAccess | null>
  /** null while the user object of a session check is not there yet. */
  isPlatformOperator: () => boolean | null
  fallbackTarget: () => RouteLocationRaw
}

function accessAllows(access: MarketplaceAccess | null, kind: MarketplaceAccessKind): boolean {
  if (!access) return false
  if (kind === 'buyer') return access.can_buy
  if (kind === 'seller') return access.can_sell
  return access.can_browse || access.can_buy || access.can_sell
}

/** The navigation guard; answers true to allow or a location to go to instead. */
/** The screens that show only the texts in the entry: signing in and the error pages. */
const SHELL_SCREENS = new Set(['sign-in', 'sign-up', 'sign-up-invitation', 'forgot-password', '403', '404', '500'])
export const needsModuleTexts = (to: Pick<RouteLocationNormalized, 'name'>) => !SHELL_SCREENS.has(String(to.name))

export function createGuard(deps: GuardDeps) {
  const decide = decider(deps)
  // Any other page (public ones of modules too) opens once the modules' texts are there.
  return async function guard(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
    const catalogs = needsModuleTexts(to) ? deps.loadCatalogs?.() : undefined
    const verdict = await decide(to)
    if (verdict === true) await catalogs
    return verdict
  }
}

function decider(deps: GuardDeps) {
  return async function decide(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
    deps.beforeEach(to)
    const verification = deps.verifyAuth()

    if (!to.matched.some((r) => r.meta.middleware === 'auth')) return true
    if (!deps.hasToken()) return { name: 'sign-in' }

    // After a restart the user is unknown until the first session check answers;
    // wait for it once so a pending password change is enforced from the start.
    if (!deps.userKnown()) await verification
    if (!deps.hasToken()) return { name: 'sign-in' }

    const mustChange = deps.mustChangePassword()
    if (mustChange && to.name !== 'password-change-required') return { name: 'password-change-required' }
    if (!mustChange && !deps.hasStoredCompanyId()) await deps.initCompanies()

    const permission = to.meta.permission as PermissionRef | undefined
    if (permission) {
      if (!deps.permissionsLoaded()) await deps.initPermissions()
      // Rights that could not be loaded do not block: the server still refuses.
      if (deps.permissionsLoaded() && !deps.hasPermission(permission.module, permission.action)) {
        return deps.fallbackTarget()
      }
    }

    if (!deps.marketplaceEnabled() && to.path.startsWith('/marketplace')) return { name: '404' }

    const accessKind = to.meta.marketplaceAccess as MarketplaceAccessKind | undefined
    if (accessKind) {
      const access = await deps.loadMarketplaceAccess()
      if (!accessAllows(access, accessKind)) return { name: 'marketplace-access-page' }
      if (!deps.permissionsLoaded()) await deps.initPermissions()
      if (deps.permissionsLoaded()) {
        const buyer = deps.hasPermission('marketplace', 'view')
        const seller = deps.hasPermission('marketplace_seller', 'view')
        const ok = accessKind === 'buyer' ? buyer : accessKind === 'seller' ? seller : buyer || seller
        if (!ok) return { name: 'marketplace-access-page' }
      }
    }

    if (to.meta.platformOperator) {
      if (deps.isPlatformOperator() === null) await verification
      if (deps.isPlatformOperator() !== true) return deps.fallbackTarget()
    }

    return true
  }
}
