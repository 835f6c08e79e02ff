import type { RouteRecordRaw } from 'vue-router'

const view = { permission: { module: 'orders', action: 'view' } } as const

// The flow configuration screens: shared stages, stage groups and one group's stages.
export const productionRoutes: RouteRecordRaw[] = [
  {
    path: '/orders/stage-definitions',
    name: 'order-stage-definitions-page',
    component: () => import('./pages/OrderStageDefinitionsPage.vue'),
    meta: { ...view },
  },
  {
    path: '/orders/stage-presets',
    name: 'order-stage-presets-page',
    component: () => import('./pages/OrderStagePresetsPage.vue'),
    meta: { ...view },
  },
  {
    path: '/orders/stage-presets/:presetId(\\d+)/stages',
    name: 'order-stages-page',
    component: () => import('./pages/OrderStagesPage.vue'),
    meta: { ...view },
  },
]
