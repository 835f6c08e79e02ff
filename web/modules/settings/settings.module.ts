import { defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'settings',
  routes: [
    {
      path: '/settings',
      name: 'settings-page',
      page: () => import('./pages/SettingsHomePage.vue'),
      meta: { pageTitle: 'settings.page-title.settings' },
    },
    {
      path: '/settings/preferences',
      name: 'settings-preferences-page',
      redirect: { name: 'settings-application-page' },
    },
    {
      path: '/settings/personal',
      name: 'settings-personal-page',
      page: () => import('./pages/PersonalProfilePage.vue'),
      meta: { pageTitle: 'settings.page-title.profile' },
    },
    {
      path: '/settings/security',
      name: 'settings-security-page',
      page: () => import('./pages/SettingsSecurityPage.vue'),
      meta: { pageTitle: 'settings.page-title.security' },
    },
    {
      path: '/settings/notifications',
      name: 'settings-notifications-page',
      page: () => import('@/core/live/pages/NotificationSettingsPage.vue'),
      meta: { pageTitle: 'settings.page-title.notifications' },
    },
    {
      path: '/settings/brand',
      name: 'settings-brand-page',
      page: () => import('./pages/BrandSettingsPage.vue'),
      meta: { pageTitle: 'settings.page-title.brand' },
    },
    {
      path: '/settings/devices',
      name: 'settings-devices-page',
      page: () => import('./pages/SettingsDevicesPage.vue'),
      meta: { pageTitle: 'settings.page-title.devices' },
    },
    {
      path: '/settings/application',
      name: 'settings-application-page',
      page: () => import('./pages/SettingsApplicationPage.vue'),
      meta: { pageTitle: 'settings.page-title.application' },
    },
    {
      path: '/companies/create',
      name: 'create-company-page',
      page: () => import('./pages/CreateCompanyPage.vue'),
      meta: { pageTitle: 'settings.page-title.new-company' },
    },
    {
      path: '/feedback',
      name: 'feedback-page',
      page: () => import('./pages/FeedbackPage.vue'),
      meta: { pageTitle: 'settings.page-title.feedback' },
    },
    {
      path: '/site-map',
      name: 'site-map-page',
      page: () => import('./pages/SiteMapPage.vue'),
      meta: { pageTitle: 'settings.page-title.site-map' },
    },
  ],
  menu: [{ group: 'company', order: 20, heading: 'common.menu.settings', icon: 'bi bi-gear', route: '/settings' }],
  mobileNav: [
    { key: 'settings', order: 90, label: 'menu.mobile-nav.slot.settings', icon: 'bi bi-gear', route: '/settings' },
  ],
})
