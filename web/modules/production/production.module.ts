// Production: monitoring, the board of each stage group, and the flows behind them (the
// shared stage catalogue, stage groups and one group's stages).
import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'production',
  routes: [
    {
      path: '/production',
      name: 'production-monitoring-page',
      page: () => import('./pages/ProductionMonitoringPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'production.monitoring.title' },
    },
    {
      path: '/production/board/:presetId?',
      name: 'production-board-page',
      page: () => import('./pages/ProductionBoardPage.vue'),
      meta: { permission: can('orders'), hideFooter: true, pageTitle: 'production.board.title' },
    },
    {
      path: '/orders/stage-definitions',
      name: 'order-stage-definitions-page',
      page: () => import('./pages/OrderStageDefinitionsPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'orders.stage-definitions.title' },
    },
    {
      path: '/orders/stage-presets',
      name: 'order-stage-presets-page',
      page: () => import('./pages/OrderStagePresetsPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'orders.stage-presets.title' },
    },
    {
      path: '/orders/stage-presets/:presetId(\\d+)/stages',
      name: 'order-stages-page',
      page: () => import('./pages/OrderStagesPage.vue'),
      meta: { permission: can('orders'), pageTitle: 'orders.stage-presets.stages' },
    },
  ],
  menu: [
    {
      group: 'production',
      order: 30,
      heading: 'common.menu.production-monitoring',
      icon: 'bi bi-display',
      route: '/production',
      permission: can('orders'),
    },
    {
      group: 'production',
      order: 40,
      heading: 'common.menu.production-board',
      icon: 'bi bi-kanban',
      route: '/production/board',
      permission: can('orders'),
    },
    {
      group: 'production.config',
      order: 10,
      heading: 'common.menu.stage-presets',
      icon: 'bi bi-collection',
      route: '/orders/stage-presets',
      permission: can('orders'),
    },
    {
      group: 'production.config',
      order: 20,
      heading: 'common.menu.stage-definitions',
      icon: 'bi bi-diagram-3',
      route: '/orders/stage-definitions',
      permission: can('orders'),
    },
  ],
})
