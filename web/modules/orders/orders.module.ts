// Orders: the list, the creator and editor, and the order page.
import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'orders',
  routes: [
    {
      path: '/orders',
      name: 'orders-list-page',
      page: () => import('./pages/OrdersListPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'orders.page.list.title' },
    },
    {
      path: '/orders/create',
      name: 'order-create-page',
      page: () => import('./pages/OrderCreateEditPage.vue'),
      meta: { permission: can('orders', 'create'), pageTitle: 'orders.create.title' },
    },
    {
      path: '/orders/:orderId(\\d+)/edit',
      name: 'order-edit-page',
      page: () => import('./pages/OrderCreateEditPage.vue'),
      meta: { permission: can('orders', 'edit'), pageTitle: 'orders.create.edit-title' },
    },
    {
      path: '/orders/:orderId(\\d+)',
      name: 'order-detail-page',
      page: () => import('./pages/OrderDetailPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'routing.page-title.order-detail-page' },
    },
  ],
  menu: [
    {
      group: 'production',
      order: 10,
      heading: 'common.menu.orders',
      icon: 'bi bi-list-check',
      route: '/orders',
      permission: can('orders'),
    },
    {
      group: 'production',
      order: 20,
      heading: 'common.menu.new-order',
      icon: 'bi bi-plus-square',
      route: '/orders/create',
      permission: can('orders', 'create'),
    },
  ],
  mobileNav: [
    {
      key: 'orders',
      order: 30,
      label: 'menu.mobile-nav.slot.orders',
      icon: 'bi bi-clipboard-check',
      route: '/orders',
      permission: can('orders'),
      onlyInCompanyMode: true,
    },
  ],
})
