import { watch } from 'vue'
import { type RouteLocationNormalized, type RouteRecordRaw, createRouter, createWebHistory } from 'vue-router'
import { loadModuleCatalogs, trans } from '@/core/i18n'
import { useAuthStore } from '@/core/stores/auth.store'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { getToken } from '@/core/auth/token'
import { SELECTED_COMPANY_KEY } from '@/core/auth/auth.types'
import { buildMenuTree } from '@/core/menu/menu-tree'
import { filterMenu, firstPermittedRoute } from '@/core/menu/menu-logic'
import { createGuard } from './guard'
import { isMarketplaceEnabled } from './environment'
import { clearMarketplaceAccess, loadMarketplaceAccess } from './marketplace-access'
import { appModules, routesOf } from './module-registry'
import { resetLayoutForNavigation } from './frame-hooks'
import { installCompanyChannelWatch } from '@/core/live/company-channels'

export const APP_NAME = 'Kelvane'

export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    redirect: '/dashboard',
    component: () => import('@/core/layouts/DefaultLayout.vue'),
    meta: { middleware: 'auth' },
    children: routesOf(appModules, 'default'),
  },
  ...routesOf(appModules, 'full-window').map(
    (r) => ({ ...r, meta: { ...r.meta, middleware: 'auth' } }) as RouteRecordRaw,
  ),
  {
    path: '/marketplace',
    component: () => import('@/core/layouts/MarketplaceLayout.vue'),
    meta: { middleware: 'auth' },
    children: routesOf(appModules, 'marketplace'),
  },
  {
    path: '/work',
    component: () => import('@/core/layouts/WorkLayout.vue'),
    meta: { middleware: 'auth' },
    children: routesOf(appModules, 'work'),
  },
  {
    path: '/',
    component: () => import('@/core/layouts/AuthLayout.vue'),
    meta: { hideConnectionStatus: true },
    children: routesOf(appModules, 'auth'),
  },
  {
    path: '/',
    component: () => import('@/core/layouts/SystemLayout.vue'),
    children: routesOf(appModules, 'system'),
  },
  { path: '/:pathMatch(.*)*', redirect: '/404' },
]

/** The translated title of a route, followed by the product name. */
export function documentTitle(to: Pick<RouteLocationNormalized, 'meta'>): string {
  const title = to.meta.pageTitle
  return title ? `${trans(title)} - ${APP_NAME}` : APP_NAME
}

/** Where a user goes who may not open the page asked for. */
export function fallbackTarget() {
  const permissions = usePermissionsStore()
  if (permissions.hasPermission('dashboard', 'view')) return { name: 'dashboard' }
  const companies = useCompaniesStore()
  const tree = filterMenu(buildMenuTree(isMarketplaceEnabled()), {
    hasPermission: permissions.hasPermission,
    companySelected: companies.isLoadingCompanies || companies.selectedCompanyId !== null,
  })
  const route = firstPermittedRoute(tree)
  return route ? { path: route } : { name: '403' }
}

export function scrollBehavior(to: RouteLocationNormalized) {
  if (to.hash) return { el: to.hash, top: 80, behavior: 'smooth' as const }
  return { left: 0, top: 0, behavior: 'smooth' as const }
}

let contextWatchInstalled = false
let liveClientLoading: Promise<void> | null = null

function loadLiveClient(): Promise<void> {
  liveClientLoading ??= import('@/core/live')
    .then(({ getLiveClient, listenToChannel, leaveChannel }) => {
      getLiveClient()
      // Outside production builds the end-to-end suite subscribes through this handle.
      if (import.meta.env.VITE_APP_ENV !== 'production') {
        ;(window as unknown as Record<string, unknown>).__kelvaneLive = { listenToChannel, leaveChannel }
      }
    })
    .catch((error: unknown) => {
      liveClientLoading = null
      console.error('Loading live events failed', error)
    })
  return liveClientLoading
}

/** A change of company drops what belonged to the previous one. */
function installCompanyContextWatch(): void {
  if (contextWatchInstalled) return
  contextWatchInstalled = true
  const companies = useCompaniesStore()
  usePermissionsStore() // follows the selected company from here on
  installCompanyChannelWatch()
  // The websocket client (and pusher-js) loads only once someone is signed in:
  // the sign-in screen never waits for it, and the one live-event connection
  // of this start opens as soon as it has arrived.
  const auth = useAuthStore()
  watch(
    () => auth.isAuthenticated,
    (signedIn) => {
      if (signedIn) void loadLiveClient()
    },
    { immediate: true },
  )
  watch(
    () => companies.selectedCompanyId,
    (id, previous) => {
      if (id !== previous) clearMarketplaceAccess()
    },
  )
}

export const guard = createGuard({
  beforeEach: (to) => {
    installCompanyContextWatch()
    document.title = documentTitle(to)
    resetLayoutForNavigation()
  },
  loadCatalogs: loadModuleCatalogs,
  verifyAuth: () => useAuthStore().verifyAuth(),
  hasToken: () => getToken() !== null,
  mustChangePassword: () => useAuthStore().user.must_change_password === true,
  userKnown: () => useAuthStore().user.id !== undefined,
  hasStoredCompanyId: () => localStorage.getItem(SELECTED_COMPANY_KEY) !== null,
  initCompanies: () => useCompaniesStore().initCompanies(),
  permissionsLoaded: () => usePermissionsStore().isLoaded,
  initPermissions: () => usePermissionsStore().initPermissions(),
  hasPermission: (module, action) => usePermissionsStore().hasPermission(module, action),
  marketplaceEnabled: () => isMarketplaceEnabled(),
  loadMarketplaceAccess,
  isPlatformOperator: () => {
    const value = useAuthStore().user.is_platform_operator
    return typeof value === 'boolean' ? value : null
  },
  fallbackTarget,
})

export const router = createRouter({
  history: createWebHistory('/'),
  routes,
  scrollBehavior,
})

router.beforeEach((to) => guard(to))

export default router
