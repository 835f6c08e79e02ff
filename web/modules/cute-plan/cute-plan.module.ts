import { literal } from '@/core/i18n'
import { can, defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'cute-plan',
  routes: [
    {
      path: '/cute-plans',
      name: 'cute-plans-page',
      page: () => import('./pages/CutePlansPage.vue'),
      meta: { permission: can('cute_plan'), pageTitle: literal('Rozkroje') },
    },
    {
      path: '/cute-plan-kelvane',
      name: 'cute-plan-launcher-page',
      page: () => import('./pages/CutePlanLauncherPage.vue'),
      layout: 'full-window',
      meta: { permission: can('cute_plan'), pageTitle: literal('Zaz Arivire') },
    },
    {
      path: '/cute-plan-kelvane/edytor/:planId(\\d+)?',
      name: 'cute-plan-editor-page',
      page: () => import('./pages/CutePlanKelvanePage.vue'),
      layout: 'full-window',
      meta: { permission: can('cute_plan'), pageTitle: literal('Zaz Arivire — edytor') },
    },
    {
      path: '/cute-plan/:planId(\\d+)?',
      name: 'cute-plan-page',
      page: () => import('./pages/CutePlanPage.vue'),
      layout: 'full-window',
      meta: { permission: can('cute_plan'), pageTitle: 'routing.page-title.cute-plan-page' },
    },
  ],
  menu: [
    {
      group: 'tools',
      order: 10,
      heading: 'common.menu.cute-plans',
      icon: 'bi bi-grid-1x2',
      route: '/cute-plans',
      permission: can('cute_plan'),
    },
    {
      group: 'tools',
      order: 20,
      heading: 'common.menu.cut-planner',
      icon: 'bi bi-bounding-box',
      route: '/cute-plan-kelvane',
      permission: can('cute_plan'),
    },
  ],
})
