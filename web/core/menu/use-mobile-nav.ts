import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { isMobileShell } from '@/core/mobile-shell'
import {
  MOBILE_NAV_KEY,
  type MobileNavPreferences,
  buildMobileNav,
  readMobileNavPreferences,
  shouldShowMobileNav,
} from './mobile-nav'

export const NARROW_QUERY = '(max-width: 991.98px)'

const preferences = ref<MobileNavPreferences>(readStored())

function readStored(): MobileNavPreferences {
  try {
    return readMobileNavPreferences(localStorage.getItem(MOBILE_NAV_KEY))
  } catch {
    return readMobileNavPreferences(null)
  }
}

/** Saves the bar's slots and whether it shows in a browser (the settings page's editor calls this). */
export function setMobileNavPreferences(next: MobileNavPreferences): void {
  preferences.value = readMobileNavPreferences(JSON.stringify(next))
  localStorage.setItem(MOBILE_NAV_KEY, JSON.stringify(preferences.value))
}

export function getMobileNavPreferences(): MobileNavPreferences {
  return preferences.value
}

function media(query: string) {
  const list = typeof window.matchMedia === 'function' ? window.matchMedia(query) : null
  const matches = ref(list?.matches ?? false)
  const update = (e: MediaQueryListEvent) => (matches.value = e.matches)
  list?.addEventListener?.('change', update)
  return { matches, stop: () => list?.removeEventListener?.('change', update) }
}

export function useMobileNav() {
  const permissions = usePermissionsStore()
  const companies = useCompaniesStore()
  const narrow = media(NARROW_QUERY)
  const standalone = media('(display-mode: standalone)')
  const iosStandalone = (navigator as Navigator & { standalone?: boolean }).standalone === true

  // Another company may have other rights and another tab other settings: rebuild.
  watch(
    () => companies.selectedCompanyId,
    (id, previous) => {
      if (id !== null && id !== previous) preferences.value = readStored()
    },
  )
  const onStorage = (e: StorageEvent) => {
    if (e.key === MOBILE_NAV_KEY) preferences.value = readStored()
  }
  window.addEventListener('storage', onStorage)
  onBeforeUnmount(() => {
    narrow.stop()
    standalone.stop()
    window.removeEventListener('storage', onStorage)
  })

  const nav = computed(() =>
    buildMobileNav(preferences.value, {
      hasPermission: permissions.hasPermission,
      companySelected: companies.selectedCompanyId !== null,
    }),
  )
  const visible = computed(() =>
    shouldShowMobileNav(nav.value, {
      narrow: narrow.matches.value,
      mobileShell: isMobileShell(),
      standalone: standalone.matches.value || iosStandalone,
      showInBrowser: preferences.value.show_in_browser,
    }),
  )
  return { nav, visible }
}
