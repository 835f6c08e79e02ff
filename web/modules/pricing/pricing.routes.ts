// Routes of price lists, price search and calculations (lazy-loaded pages).
import type { RouteRecordRaw } from 'vue-router'

const view = { module: 'pricing', action: 'view' } as const
const create = { module: 'pricing', action: 'create' } as const
const edit = { module: 'pricing', action: 'edit' } as const

export const pricingRoutes: RouteRecordRaw[] = [
  {
    path: '/pricing/groups',
    name: 'price-lists-page',
    component: () => import('./pages/PriceListsPage.vue'),
    meta: { permission: view, pageTitle: 'Price lists' },
  },
  {
    path: '/pricing/search',
    name: 'price-search-page',
    component: () => import('./pages/PriceSearchPage.vue'),
    meta: { permission: view, pageTitle: 'Find a price' },
  },
  {
    path: '/pricing/calculations',
    name: 'calculations-page',
    component: () => import('./pages/CalculationsPage.vue'),
    meta: { permission: view, pageTitle: 'Calculations' },
  },
  {
    path: '/pricing/calculations/new',
    name: 'calculation-create-page',
    component: () => import('./pages/EstimatePage.vue'),
    meta: { permission: create, pageTitle: 'New calculation' },
  },
  {
    path: '/pricing/calculations/:calculationId(\\d+)/edit',
    name: 'calculation-edit-page',
    component: () => import('./pages/EstimatePage.vue'),
    meta: { permission: edit, pageTitle: 'Edit calculation' },
  },
  {
    path: '/pricing/estimate',
    name: 'estimate-page',
    component: () => import('./pages/EstimatePage.vue'),
    meta: { permission: view, pageTitle: 'Quote calculator' },
  },
  {
    path: '/pricing/groups/:priceListId(\\d+)',
    name: 'price-list-page',
    component: () => import('./pages/PriceListPage.vue'),
    meta: { permission: view, pageTitle: 'Price list' },
  },
  {
    path: '/pricing/groups/:priceListId(\\d+)/import',
    name: 'price-list-import-page',
    component: () => import('./pages/PriceListImportPage.vue'),
    meta: { permission: create, pageTitle: 'Import price list file' },
  },
  {
    path: '/pricing/groups/:priceListId(\\d+)/versions',
    name: 'price-list-versions-page',
    component: () => import('./pages/PriceListVersionsPage.vue'),
    meta: { permission: view, pageTitle: 'Version history' },
  },
  {
    path: '/pricing/groups/:priceListId(\\d+)/versions/:versionId(\\d+)',
    name: 'price-list-version-page',
    component: () => import('./pages/PriceListVersionPage.vue'),
    meta: { permission: view, pageTitle: 'Price list version' },
  },
  {
    path: '/pricing/groups/:priceListId(\\d+)/compare',
    name: 'price-list-compare-page',
    component: () => import('./pages/PriceListComparePage.vue'),
    meta: { permission: view, pageTitle: 'Compare versions' },
  },
]
