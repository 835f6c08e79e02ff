import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'customers',
  routes: [
    {
      path: '/customers',
      name: 'customers-page',
      page: () => import('./pages/CustomersPage.vue'),
      meta: { permission: can('customers'), pageTitle: 'customers.title' },
    },
    {
      path: '/customers/create',
      name: 'customer-create-page',
      page: () => import('./pages/CreateCustomerPage.vue'),
      meta: { permission: can('customers', 'create'), pageTitle: 'customers.create.title' },
    },
    {
      path: '/customers/:customerId',
      name: 'customer-page',
      page: () => import('./pages/CustomerPage.vue'),
      meta: { permission: can('customers'), pageTitle: 'customers.details.page-title' },
    },
    {
      path: '/customers/:customerId/edit',
      name: 'customer-edit-page',
      page: () => import('./pages/EditCustomerPage.vue'),
      meta: { permission: can('customers', 'edit'), pageTitle: 'customers.edit.title' },
    },
  ],
  menu: [
    {
      group: 'sales',
      order: 40,
      heading: 'common.menu.customers',
      icon: 'bi bi-people',
      route: '/customers',
      permission: can('customers'),
    },
  ],
  mobileNav: [
    {
      group: 'sales',
      order: 20,
      label: 'common.menu.customers',
      icon: 'bi bi-people',
      route: '/customers',
      permission: can('customers'),
    },
    {
      key: 'customers',
      order: 70,
      label: 'common.menu.customers',
      icon: 'bi bi-people',
      route: '/customers',
      permission: can('customers'),
      onlyInCompanyMode: true,
    },
  ],
})
