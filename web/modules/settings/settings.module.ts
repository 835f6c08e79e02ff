import { literal } from '@/core/i18n'
import { defineModule } from '@/core/router/define-module'

export default defineModule({
  area: 'settings',
  routes: [
    {
      path: '/settings',
      name: 'settings-page',
      page: () => import('./pages/SettingsHomePage.vue'),
      meta: { pageTitle: literal('Ustawienia') },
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
      meta: { pageTitle: literal('Profil') },
    },
    {
      path: '/settings/security',
      name: 'settings-security-page',
      page: () => import('./pages/SettingsSecurityPage.vue'),
      meta: { pageTitle: 'security.title' },
    },
    {
      path: '/settings/notifications',
      name: 'settings-notifications-page',
      page: () => import('@/core/live/pages/NotificationSettingsPage.vue'),
      meta: { pageTitle: literal('Powiadomienia') },
    },
    {
      path: '/settings/brand',
      name: 'settings-brand-page',
      page: () => import('./pages/BrandSettingsPage.vue'),
      meta: { pageTitle: literal('Marka') },
    },
    {
      path: '/settings/devices',
      name: 'settings-devices-page',
      page: () => import('./pages/SettingsDevicesPage.vue'),
      meta: { pageTitle: 'security.devices.title' },
    },
    {
      path: '/settings/application',
      name: 'settings-application-page',
      page: () => import('./pages/SettingsApplicationPage.vue'),
      meta: { pageTitle: 'settings.title' },
    },
    {
      path: '/companies/create',
      name: 'create-company-page',
      page: () => import('./pages/CreateCompanyPage.vue'),
      meta: { pageTitle: literal('Nowa firma') },
    },
    {
      path: '/feedback',
      name: 'feedback-page',
      page: () => import('./pages/FeedbackPage.vue'),
      meta: { pageTitle: literal('Opinie') },
    },
    {
      path: '/site-map',
      name: 'site-map-page',
      page: () => import('./pages/SiteMapPage.vue'),
      meta: { pageTitle: literal('Mapa strony') },
    },
  ],
  menu: [{ group: 'company', order: 20, heading: 'common.menu.settings', icon: 'bi bi-gear', route: '/settings' }],
  mobileNav: [
    { key: 'settings', order: 90, label: 'menu.mobile-nav.slot.settings', icon: 'bi bi-gear', route: '/settings' },
  ],
})
