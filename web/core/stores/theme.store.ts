import { defineStore } from 'pinia'
import { ref } from 'vue'

export type ThemeMode = 'light' | 'dark' | 'system'
export const THEME_MODE_KEY = 'kt_theme_mode_value'
export const THEME_MENU_KEY = 'kt_theme_mode_menu'
export const THEME_USER_SOURCE_KEY = 'kt_theme_mode_user_source'

export function isThemeMode(v: unknown): v is ThemeMode {
  return v === 'light' || v === 'dark' || v === 'system'
}

export function systemPrefersDark(): boolean {
  return typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-color-scheme: dark)').matches
}

export function resolveTheme(mode: ThemeMode): 'light' | 'dark' {
  if (mode === 'system') return systemPrefersDark() ? 'dark' : 'light'
  return mode
}

export const useThemeStore = defineStore('theme', () => {
  const stored = localStorage.getItem(THEME_MODE_KEY)
  const storedMode = ref<ThemeMode | null>(isThemeMode(stored) ? stored : null)
  const mode = ref<ThemeMode>(storedMode.value ?? 'system')
  let media: MediaQueryList | null = null

  function apply() {
    document.documentElement.setAttribute('data-bs-theme', resolveTheme(mode.value))
  }
  function onSystemChange() {
    if (mode.value === 'system') apply()
  }

  function setThemeMode(next: ThemeMode) {
    mode.value = next
    storedMode.value = next
    localStorage.setItem(THEME_MODE_KEY, next)
    localStorage.setItem(THEME_MENU_KEY, next)
    if (!media && typeof window !== 'undefined' && window.matchMedia) {
      media = window.matchMedia('(prefers-color-scheme: dark)')
      media.addEventListener?.('change', onSystemChange)
    }
    apply()
  }

  /** Applies the signed-in user's profile theme when it changed since last time. */
  function syncThemeFromUser(theme: unknown) {
    if (!isThemeMode(theme)) return
    if (localStorage.getItem(THEME_USER_SOURCE_KEY) === theme) return
    localStorage.setItem(THEME_USER_SOURCE_KEY, theme)
    setThemeMode(theme)
  }

  function clearUserThemeSource() {
    localStorage.removeItem(THEME_USER_SOURCE_KEY)
  }

  return {
    mode,
    storedMode,
    setThemeMode,
    syncThemeFromUser,
    clearUserThemeSource,
    forgetUserThemeSource: clearUserThemeSource,
  }
})
