// Core's own screens: sign-in, error pages, the company list.
import { literal } from '@/core/i18n'
import { defineModule } from './define-module'

export default defineModule({
  area: 'core',
  routes: [
    {
      path: '/companies',
      name: 'companies-page',
      page: () => import('@/core/auth/pages/CompaniesPage.vue'),
      meta: { pageTitle: 'auth.page-title.companies' },
    },
    {
      path: '/sign-in',
      name: 'sign-in',
      layout: 'auth',
      page: () => import('@/core/auth/pages/SignInPage.vue'),
      meta: { pageTitle: 'auth.sign-in.title' },
    },
    {
      path: '/sign-up',
      name: 'sign-up',
      layout: 'auth',
      page: () => import('@/core/auth/pages/SignUpPage.vue'),
      meta: { pageTitle: 'auth.page-title.sign-up' },
    },
    {
      path: '/sign-up/invitation/:invitationCode',
      name: 'sign-up-invitation',
      layout: 'auth',
      page: () => import('@/core/auth/pages/SignUpPage.vue'),
      meta: { pageTitle: 'auth.page-title.sign-up' },
    },
    {
      path: '/forgot-password',
      name: 'forgot-password',
      layout: 'auth',
      page: () => import('@/core/auth/pages/ForgotPasswordPage.vue'),
      meta: { pageTitle: 'auth.page-title.forgot-password' },
    },
    {
      path: '/change-password',
      name: 'password-change-required',
      layout: 'auth',
      page: () => import('@/core/auth/pages/PasswordChangeRequiredPage.vue'),
      meta: { pageTitle: 'auth.page-title.new-password', middleware: 'auth' },
    },
    {
      path: '/403',
      name: '403',
      layout: 'system',
      page: () => import('./pages/AccessDeniedPage.vue'),
      meta: { pageTitle: literal('Brak dostępu') },
    },
    {
      path: '/404',
      name: '404',
      layout: 'system',
      page: () => import('./pages/NotFoundPage.vue'),
      meta: { pageTitle: literal('Error 404') },
    },
    {
      path: '/500',
      name: '500',
      layout: 'system',
      page: () => import('./pages/SystemErrorPage.vue'),
      meta: { pageTitle: literal('Error 500') },
    },
  ],
  menu: [
    { group: 'company', order: 30, heading: 'common.menu.companies', icon: 'bi bi-buildings', route: '/companies' },
  ],
})
