import type { MenuItem } from './menu.types'

const p = (module: string, action: 'view' | 'create' | 'edit' | 'delete' = 'view') => ({ module, action })

function configGroup(key: string, pages: MenuItem[], onlyInCompanyMode = false): MenuItem {
  return {
    heading: 'common.menu.group.configuration',
    icon: 'bi bi-gear',
    key,
    pages,
    ...(onlyInCompanyMode ? { onlyInCompanyMode } : {}),
  }
}

/** The sidebar tree, in order; `marketplace` says whether this build has the marketplace. */
export function buildMenuTree(marketplace: boolean): MenuItem[] {
  const tree: MenuItem[] = [
    { heading: 'common.menu.assistant', icon: 'bi bi-stars', route: '/assistant', onlyInCompanyMode: true },
    {
      heading: 'common.menu.group.sales',
      icon: 'bi bi-graph-up-arrow',
      key: 'sales',
      onlyInCompanyMode: true,
      pages: [
        {
          heading: 'common.menu.create-quote',
          icon: 'bi bi-file-earmark-plus',
          route: '/quotes/create',
          permission: p('quotes', 'create'),
        },
        {
          heading: 'common.menu.quotes',
          icon: 'bi bi-file-earmark-text',
          route: '/quotes',
          permission: p('quotes'),
          activePaths: ['/quote'],
        },
        { heading: 'common.menu.quotes-table', icon: 'bi bi-table', route: '/quotes-table', permission: p('quotes') },
        { heading: 'common.menu.customers', icon: 'bi bi-people', route: '/customers', permission: p('customers') },
        {
          heading: 'common.menu.contracts',
          icon: 'bi bi-file-earmark-ruled',
          route: '/contracts',
          permission: p('contracts'),
          activePaths: ['/contract'],
        },
        {
          heading: 'common.menu.price-lists',
          icon: 'bi bi-tags',
          route: '/pricing/groups',
          permission: p('pricing'),
          activePaths: ['/pricing/groups'],
        },
        {
          heading: 'common.menu.price-search',
          icon: 'bi bi-search',
          route: '/pricing/search',
          permission: p('pricing'),
        },
        {
          heading: 'common.menu.pricing-estimate',
          icon: 'bi bi-calculator',
          route: '/pricing/estimate',
          permission: p('pricing'),
        },
        configGroup('sales.config', [
          {
            heading: 'common.menu.pricing-calculations',
            icon: 'bi bi-sliders',
            route: '/pricing/calculations',
            permission: p('pricing'),
          },
          {
            heading: 'common.menu.contract-templates',
            icon: 'bi bi-file-earmark-code',
            route: '/contracts/templates',
            permission: p('contracts'),
          },
        ]),
      ],
    },
    {
      heading: 'common.menu.group.production',
      icon: 'bi bi-gear-wide-connected',
      key: 'production',
      onlyInCompanyMode: true,
      pages: [
        { heading: 'common.menu.orders', icon: 'bi bi-list-check', route: '/orders', permission: p('orders') },
        {
          heading: 'common.menu.new-order',
          icon: 'bi bi-plus-square',
          route: '/orders/create',
          permission: p('orders', 'create'),
        },
        {
          heading: 'common.menu.production-monitoring',
          icon: 'bi bi-display',
          route: '/production',
          permission: p('orders'),
        },
        {
          heading: 'common.menu.production-board',
          icon: 'bi bi-kanban',
          route: '/production/board',
          permission: p('orders'),
        },
        {
          heading: 'common.menu.order-statistics',
          icon: 'bi bi-bar-chart',
          route: '/orders/statistics',
          permission: p('orders'),
        },
        {
          heading: 'common.menu.boards',
          icon: 'bi bi-columns-gap',
          route: '/boards',
          permission: p('boards'),
          activePaths: ['/ticket'],
        },
        { heading: 'common.menu.my-tasks', icon: 'bi bi-person-check', route: '/my-work' },
        { heading: 'common.menu.work-mode', icon: 'bi bi-tools', route: '/work' },
        configGroup('production.config', [
          {
            heading: 'common.menu.stage-presets',
            icon: 'bi bi-collection',
            route: '/orders/stage-presets',
            permission: p('orders'),
          },
          {
            heading: 'common.menu.stage-definitions',
            icon: 'bi bi-diagram-3',
            route: '/orders/stage-definitions',
            permission: p('orders'),
          },
        ]),
      ],
    },
    {
      heading: 'common.menu.group.warehouse',
      icon: 'bi bi-box-seam',
      key: 'warehouse',
      onlyInCompanyMode: true,
      pages: [
        {
          heading: 'common.menu.inventory-items',
          icon: 'bi bi-boxes',
          route: '/inventory/items',
          permission: p('inventory'),
        },
        {
          heading: 'common.menu.inventory-sales',
          icon: 'bi bi-cart',
          route: '/inventory/sales',
          permission: p('inventory'),
        },
        {
          heading: 'common.menu.inventory-sales-archive',
          icon: 'bi bi-archive',
          route: '/inventory/sales/archive',
          permission: p('inventory'),
        },
        { heading: 'common.menu.labels', icon: 'bi bi-upc', route: '/labels', permission: p('labels') },
        { heading: 'common.menu.label-scan', icon: 'bi bi-upc-scan', route: '/labels/scan', permission: p('labels') },
        configGroup('warehouse.config', [
          {
            heading: 'common.menu.inventory-types',
            icon: 'bi bi-bookmarks',
            route: '/inventory/types',
            permission: p('inventory'),
          },
          {
            heading: 'common.menu.label-print-formats',
            icon: 'bi bi-printer',
            route: '/labels/printer-settings',
            permission: p('labels'),
          },
          {
            heading: 'common.menu.collections',
            icon: 'bi bi-grid-3x3-gap',
            route: '/collections',
            permission: p('collections'),
          },
        ]),
      ],
    },
    {
      heading: 'common.menu.group.suppliers',
      icon: 'bi bi-truck',
      key: 'suppliers',
      onlyInCompanyMode: true,
      pages: [
        { heading: 'common.menu.suppliers', icon: 'bi bi-building', route: '/suppliers', permission: p('suppliers') },
        {
          heading: 'common.menu.restocking',
          icon: 'bi bi-arrow-repeat',
          route: '/suppliers/orders',
          permission: p('suppliers'),
        },
        {
          heading: 'common.menu.low-stock',
          icon: 'bi bi-exclamation-triangle',
          route: '/suppliers/low-stock',
          permission: p('suppliers'),
        },
        {
          heading: 'common.menu.supplier-events',
          icon: 'bi bi-clock-history',
          route: '/suppliers/events',
          permission: p('suppliers'),
        },
        {
          heading: 'common.menu.supplier-statistics',
          icon: 'bi bi-bar-chart-line',
          route: '/suppliers/statistics',
          permission: p('suppliers'),
        },
      ],
    },
    {
      heading: 'common.menu.group.rental',
      icon: 'bi bi-key',
      key: 'rental',
      onlyInCompanyMode: true,
      pages: [
        {
          heading: 'common.menu.rental-offers',
          icon: 'bi bi-megaphone',
          route: '/rentals/offers',
          permission: p('renting'),
        },
        {
          heading: 'common.menu.rental-reservations',
          icon: 'bi bi-journal-check',
          route: '/rentals',
          permission: p('renting'),
        },
        {
          heading: 'common.menu.rental-calendar',
          icon: 'bi bi-calendar3',
          route: '/rentals/calendar',
          permission: p('renting'),
        },
        {
          heading: 'common.menu.machines-for-sale',
          icon: 'bi bi-shop',
          route: '/rentals/for-sale',
          permission: p('renting'),
        },
      ],
    },
    {
      heading: 'common.menu.group.tools',
      icon: 'bi bi-wrench',
      key: 'tools',
      onlyInCompanyMode: true,
      pages: [
        { heading: 'common.menu.cute-plans', icon: 'bi bi-grid-1x2', route: '/cute-plans', permission: p('cute_plan') },
        {
          heading: 'common.menu.cut-planner',
          icon: 'bi bi-bounding-box',
          route: '/cute-plan-kelvane',
          permission: p('cute_plan'),
        },
      ],
    },
  ]
  if (marketplace) {
    tree.push({
      heading: 'common.menu.marketplace',
      icon: 'bi bi-shop-window',
      route: '/marketplace',
      onlyInCompanyMode: true,
      permissionAny: [p('marketplace'), p('marketplace_seller')],
    })
  }
  tree.push({
    heading: 'common.menu.group.company',
    icon: 'bi bi-building-gear',
    key: 'company',
    pages: [
      {
        heading: 'common.menu.employees',
        icon: 'bi bi-person-badge',
        route: '/employees',
        permission: p('employees'),
        onlyInCompanyMode: true,
      },
      { heading: 'common.menu.settings', icon: 'bi bi-gear', route: '/settings' },
      { heading: 'common.menu.companies', icon: 'bi bi-buildings', route: '/companies' },
      configGroup(
        'company.config',
        [{ heading: 'common.menu.roles', icon: 'bi bi-shield-lock', route: '/roles', permission: p('roles') }],
        true,
      ),
    ],
  })
  return tree
}
