import { can, defineModule } from '@/core/router/define-module'

const form = () => import('./pages/CreateEditWorkRequestPage.vue')

export default defineModule({
  area: 'work-requests',
  routes: [
    {
      path: '/work-requests',
      name: 'work-requests-page',
      page: () => import('./pages/WorkRequestsPage.vue'),
      meta: { permission: can('work_requests'), pageTitle: 'work-requests.titles.browse' },
    },
    {
      path: '/work-requests/:workRequestId',
      name: 'work-request-page',
      page: () => import('./pages/WorkRequestPage.vue'),
      meta: { permission: can('work_requests'), pageTitle: 'work-requests.titles.request' },
    },
    {
      path: '/my-work-requests-offers',
      name: 'my-work-requests-offers-page',
      page: () => import('./pages/MyWorkRequestOffersPage.vue'),
      meta: { permission: can('work_requests'), pageTitle: 'work-requests.titles.my-offers' },
    },
    {
      path: '/my-work-requests',
      name: 'my-work-requests-page',
      page: () => import('./pages/MyWorkRequestsPage.vue'),
      meta: { permission: can('work_requests'), pageTitle: 'work-requests.titles.mine' },
    },
    {
      path: '/my-work-requests/create',
      name: 'create-work-request-page',
      page: form,
      meta: { permission: can('work_requests', 'create'), pageTitle: 'work-requests.titles.create' },
    },
    {
      path: '/my-work-requests/:workRequestId/edit',
      name: 'edit-work-request-page',
      page: form,
      meta: { permission: can('work_requests', 'edit'), pageTitle: 'work-requests.titles.edit' },
    },
    {
      path: '/my-work-requests/:workRequestId/offers',
      name: 'my-work-request-offers-page',
      page: () => import('./pages/WorkRequestOffersPage.vue'),
      meta: { permission: can('work_requests'), pageTitle: 'work-requests.titles.received' },
    },
  ],
  menu: [
    {
      group: 'sales',
      order: 70,
      heading: 'common.menu.work-requests',
      icon: 'bi bi-briefcase',
      route: '/work-requests',
      permission: can('work_requests'),
    },
    {
      group: 'sales',
      order: 71,
      heading: 'common.menu.my-work-requests',
      icon: 'bi bi-megaphone',
      route: '/my-work-requests',
      permission: can('work_requests'),
    },
    {
      group: 'sales',
      order: 72,
      heading: 'common.menu.my-work-request-offers',
      icon: 'bi bi-send',
      route: '/my-work-requests-offers',
      permission: can('work_requests'),
    },
  ],
})
