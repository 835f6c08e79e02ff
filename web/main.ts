import '@/core/styles/theme.scss'
import 'bootstrap-icons/font/bootstrap-icons.min.css'
import '@fontsource/inter/latin-400.css'
import '@fontsource/inter/latin-ext-400.css'
import '@fontsource/inter/latin-600.css'
import '@fontsource/inter/latin-ext-600.css'
import 'vue3-toastify/dist/index.css'

import { createApp, defineAsyncComponent, nextTick } from 'vue'
import { createPinia } from 'pinia'
import Vue3Toastify from 'vue3-toastify'
import App from './App.vue'
import { router } from '@/core/router'
import { TOAST_PLUGIN_OPTIONS } from '@/core/toast'
import { ApiClient } from '@/core/api'
import InlineSvg from '@/core/components/InlineSvg.vue'
import AppIcon from '@/core/components/AppIcon.vue'
import { installFormValidationDefaults } from '@/core/forms/validation-defaults'
import { initLocale, loadModuleCatalogs } from '@/core/i18n'
import { permissionDirective } from '@/core/permissions'
import { tooltipDirective } from '@/core/directives/tooltip'
import { useConfigStore } from '@/core/stores/config.store'
import { isThemeMode, useThemeStore } from '@/core/stores/theme.store'
import { runMobileShellHooks } from '@/core/mobile-shell'
import { useAutoUpdates } from '@/core/updater/use-auto-updates'
import { getToken } from '@/core/auth/token'

/** An optional public font style sheet; the bundled Inter is already in use, so nothing waits for it. */
function requestFontService(): void {
  const href = import.meta.env.VITE_FONT_URL
  if (!href) return
  const link = document.createElement('link')
  link.rel = 'stylesheet'
  link.href = href
  link.onerror = () => link.remove()
  document.head.appendChild(link)
}

/**
 * A signed-in start fetches the frame (and the dashboard it lands on) while the
 * services install; the sign-in screen's code is preloaded by index.html.
 */
function prefetchFirstScreen(): void {
  if (getToken() === null) return
  void loadModuleCatalogs()
  void import('@/core/layouts/DefaultLayout.vue')
  if (['/', '/dashboard'].includes(location.pathname.replace(/(.)\/+$/, '$1'))) {
    void import('@/modules/dashboard/pages/DashboardPage.vue')
  }
}

async function boot(): Promise<void> {
  prefetchFirstScreen()
  requestFontService()
  const app = createApp(App)

  app.use(createPinia())
  app.use(router)
  app.use(Vue3Toastify, TOAST_PLUGIN_OPTIONS)
  // The date picker is registered globally but fetched only when a form shows one.
  app.component(
    'VueDatePicker',
    defineAsyncComponent(async () => {
      const [mod] = await Promise.all([
        import('@vuepic/vue-datepicker'),
        import('@vuepic/vue-datepicker/dist/main.css'),
      ])
      return mod.default
    }),
  )
  ApiClient.init(app)
  app.component('InlineSvg', InlineSvg)
  app.component('AppIcon', AppIcon)
  installFormValidationDefaults(app)
  await initLocale()
  app.directive('permission', permissionDirective)
  app.directive('tooltip', tooltipDirective)

  const config = useConfigStore()
  const theme = useThemeStore()
  config.overrideLayoutConfig()
  const configured = config.getLayoutConfig<unknown>('general.mode')
  theme.setThemeMode(theme.storedMode ?? (isThemeMode(configured) ? configured : 'system'))

  app.mount('#app')

  await nextTick()
  document.body.classList.remove('page-loading')
  runMobileShellHooks(router)
  useAutoUpdates().startAutoUpdates()
}

void boot()
