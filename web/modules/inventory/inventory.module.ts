import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'inventory',
  routes: [
    {
      path: '/inventory/items',
      name: 'inventory-items-page',
      page: () => import('./pages/InventoryItemsPage.vue'),
      meta: { permission: can('inventory'), pageTitle: 'inventory.page-title.items' },
    },
    {
      path: '/inventory/items/add',
      name: 'add-inventory-item-page',
      page: () => import('./pages/AddInventoryItemPage.vue'),
      meta: { permission: can('inventory', 'create'), pageTitle: 'inventory.page-title.add' },
    },
    {
      path: '/inventory/items/:itemId',
      name: 'view-inventory-item-page',
      page: () => import('./pages/ViewInventoryItemPage.vue'),
      meta: { permission: can('inventory'), pageTitle: 'inventory.page-title.detail' },
    },
    {
      path: '/inventory/items/:itemId/edit',
      name: 'edit-inventory-item-page',
      page: () => import('./pages/EditInventoryItemPage.vue'),
      meta: { permission: can('inventory', 'edit'), pageTitle: 'inventory.page-title.edit' },
    },
    {
      path: '/inventory/types',
      name: 'inventory-types-page',
      page: () => import('./pages/InventoryTypesPage.vue'),
      meta: { permission: can('inventory'), pageTitle: 'inventory.page-title.types' },
    },
    // Older catalog screens, reached from the in-app guide rather than the menu.
    {
      path: '/materials',
      name: 'materials-page',
      page: () => import('./pages/MaterialsPages.vue'),
      meta: { permission: can('inventory'), pageTitle: 'inventory.page-title.materials' },
    },
    {
      path: '/material-types',
      name: 'material-types-page',
      page: () => import('./pages/MaterialTypesPage.vue'),
      meta: { permission: can('inventory'), pageTitle: 'inventory.page-title.material-types' },
    },
  ],
  menu: [
    {
      group: 'warehouse',
      order: 10,
      heading: 'common.menu.inventory-items',
      icon: 'bi bi-boxes',
      route: '/inventory/items',
      permission: can('inventory'),
    },
    {
      group: 'warehouse.config',
      order: 10,
      heading: 'common.menu.inventory-types',
      icon: 'bi bi-bookmarks',
      route: '/inventory/types',
      permission: can('inventory'),
    },
  ],
  mobileNav: [
    {
      group: 'warehouse',
      order: 10,
      label: 'common.menu.inventory-items',
      icon: 'bi bi-box',
      route: '/inventory/items',
      permission: can('inventory'),
    },
  ],
  shortcuts: {
    add_material: {
      label: 'inventory.shortcut.add',
      icon: 'bi bi-box-seam',
      route: '/inventory/items/add',
      permission: can('inventory', 'create'),
    },
    inventory: {
      label: 'inventory.shortcut.inventory',
      icon: 'bi bi-boxes',
      route: '/inventory/items',
      permission: can('inventory'),
    },
  },
})
