// Price lists, price search and calculations: routes, menu entries and shortcuts.
import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'pricing',
  routes: [
    { path: '/pricing', redirect: { name: 'price-lists-page' } },
    {
      path: '/pricing/groups',
      name: 'price-lists-page',
      page: () => import('./pages/PriceListsPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-lists-page' },
    },
    {
      path: '/pricing/search',
      name: 'price-search-page',
      page: () => import('./pages/PriceSearchPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-search-page' },
    },
    {
      path: '/pricing/calculations',
      name: 'calculations-page',
      page: () => import('./pages/CalculationsPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.calculations-page' },
    },
    {
      path: '/pricing/calculations/new',
      name: 'calculation-create-page',
      page: () => import('./pages/EstimatePage.vue'),
      meta: { permission: can('pricing', 'create'), pageTitle: 'routing.page-title.calculation-create-page' },
    },
    {
      path: '/pricing/calculations/:calculationId(\\d+)/edit',
      name: 'calculation-edit-page',
      page: () => import('./pages/EstimatePage.vue'),
      meta: { permission: can('pricing', 'edit'), pageTitle: 'routing.page-title.calculation-edit-page' },
    },
    {
      path: '/pricing/estimate',
      name: 'estimate-page',
      page: () => import('./pages/EstimatePage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.estimate-page' },
    },
    {
      path: '/pricing/groups/:priceListId(\\d+)',
      name: 'price-list-page',
      page: () => import('./pages/PriceListPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-list-page' },
    },
    {
      path: '/pricing/groups/:priceListId(\\d+)/import',
      name: 'price-list-import-page',
      page: () => import('./pages/PriceListImportPage.vue'),
      meta: { permission: can('pricing', 'create'), pageTitle: 'routing.page-title.price-list-import-page' },
    },
    {
      path: '/pricing/groups/:priceListId(\\d+)/versions',
      name: 'price-list-versions-page',
      page: () => import('./pages/PriceListVersionsPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-list-versions-page' },
    },
    {
      path: '/pricing/groups/:priceListId(\\d+)/versions/:versionId(\\d+)',
      name: 'price-list-version-page',
      page: () => import('./pages/PriceListVersionPage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-list-version-page' },
    },
    {
      path: '/pricing/groups/:priceListId(\\d+)/compare',
      name: 'price-list-compare-page',
      page: () => import('./pages/PriceListComparePage.vue'),
      meta: { permission: can('pricing'), pageTitle: 'routing.page-title.price-list-compare-page' },
    },
  ],
  menu: [
    {
      group: 'sales',
      order: 60,
      heading: 'common.menu.price-lists',
      icon: 'bi bi-tags',
      route: '/pricing/groups',
      permission: can('pricing'),
      activePaths: ['/pricing/groups'],
    },
    {
      group: 'sales',
      order: 70,
      heading: 'common.menu.price-search',
      icon: 'bi bi-search',
      route: '/pricing/search',
      permission: can('pricing'),
    },
    {
      group: 'sales',
      order: 80,
      heading: 'common.menu.pricing-estimate',
      icon: 'bi bi-calculator',
      route: '/pricing/estimate',
      permission: can('pricing'),
    },
    {
      group: 'sales.config',
      order: 10,
      heading: 'common.menu.pricing-calculations',
      icon: 'bi bi-sliders',
      route: '/pricing/calculations',
      permission: can('pricing'),
    },
  ],
  mobileNav: [
    {
      group: 'sales',
      order: 30,
      label: 'common.menu.pricing-estimate',
      icon: 'bi bi-calculator',
      route: '/pricing/estimate',
      permission: can('pricing'),
    },
  ],
  shortcuts: {
    calculator: {
      label: 'common.shortcuts.label.calculator',
      icon: 'bi bi-calculator',
      route: '/pricing/estimate',
      permission: can('pricing'),
    },
    pricing: {
      label: 'common.shortcuts.label.pricing',
      icon: 'bi bi-tags',
      route: '/pricing/groups',
      permission: can('pricing'),
    },
  },
})
