import type { RouteRecordRaw } from 'vue-router'

const view = { permission: { module: 'orders', action: 'view' } } as const

export const ordersRoutes: RouteRecordRaw[] = [
  {
    path: '/orders',
    name: 'orders-list-page',
    component: () => import('./pages/OrdersListPage.vue'),
    meta: { ...view },
  },
  {
    path: '/orders/create',
    name: 'order-create-page',
    component: () => import('./pages/OrderCreateEditPage.vue'),
    meta: { permission: { module: 'orders', action: 'create' } },
  },
  {
    path: '/orders/:orderId(\\d+)/edit',
    name: 'order-edit-page',
    component: () => import('./pages/OrderCreateEditPage.vue'),
    meta: { permission: { module: 'orders', action: 'edit' } },
  },
  {
    path: '/orders/:orderId(\\d+)',
    name: 'order-detail-page',
    component: () => import('./pages/OrderDetailPage.vue'),
    meta: { ...view },
  },
]
