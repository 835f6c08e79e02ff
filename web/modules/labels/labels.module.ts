import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'labels',
  routes: [
    {
      path: '/labels',
      name: 'labels-list-page',
      page: () => import('./pages/LabelsListPage.vue'),
      meta: { permission: can('labels'), pageTitle: 'labels.page-title.list' },
    },
    {
      path: '/labels/scan',
      name: 'label-scan-page',
      page: () => import('./pages/ScanLabelPage.vue'),
      meta: { permission: can('labels'), pageTitle: 'labels.page-title.scan' },
    },
    {
      path: '/labels/scan/:code',
      name: 'label-scan-result-page',
      page: () => import('./pages/ScanLabelPage.vue'),
      meta: { permission: can('labels'), pageTitle: 'labels.page-title.scan-result' },
    },
    {
      path: '/labels/printer-settings',
      name: 'label-printer-settings-page',
      page: () => import('./pages/PrinterSettingsPage.vue'),
      meta: { permission: can('labels'), pageTitle: 'labels.page-title.formats' },
    },
    {
      path: '/labels/:labelId',
      name: 'label-detail-page',
      page: () => import('./pages/LabelDetailPage.vue'),
      meta: { permission: can('labels'), pageTitle: 'labels.page-title.detail' },
    },
  ],
  menu: [
    {
      group: 'warehouse',
      order: 40,
      heading: 'common.menu.labels',
      icon: 'bi bi-upc',
      route: '/labels',
      permission: can('labels'),
    },
    {
      group: 'warehouse',
      order: 50,
      heading: 'common.menu.label-scan',
      icon: 'bi bi-upc-scan',
      route: '/labels/scan',
      permission: can('labels'),
    },
    {
      group: 'warehouse.config',
      order: 20,
      heading: 'common.menu.label-print-formats',
      icon: 'bi bi-printer',
      route: '/labels/printer-settings',
      permission: can('labels'),
    },
  ],
  mobileNav: [
    {
      group: 'warehouse',
      order: 20,
      label: 'common.menu.labels',
      icon: 'bi bi-upc',
      route: '/labels',
      permission: can('labels'),
    },
    {
      key: 'scan',
      order: 80,
      label: 'menu.mobile-nav.slot.scan',
      icon: 'bi bi-qr-code-scan',
      route: '/labels/scan',
      permission: can('labels'),
      onlyInCompanyMode: true,
    },
  ],
  shortcuts: {
    labels: { label: 'labels.shortcut', icon: 'bi bi-upc-scan', route: '/labels', permission: can('labels') },
  },
})
