// Side effects of a session on the rest of the frame: the profile language
// and theme follow the signed-in user, and are forgotten on sign-out.
import { applyProfileLocale, forgetProfileLocale } from '@/core/i18n'
import { useThemeStore } from '@/core/stores/theme.store'
import type { AuthUser } from './auth.types'

const PUSH_TOKEN_KEY = 'push_token'

export function applyUserPreferences(user: AuthUser): void {
  try {
    if (user.language) applyProfileLocale(user.language)
  } catch (error) {
    console.error('Applying the profile language failed', error)
  }
  try {
    if (user.theme) useThemeStore().syncThemeFromUser(user.theme)
  } catch (error) {
    console.error('Applying the profile theme failed', error)
  }
}

export function forgetUserPreferences(): void {
  try {
    forgetProfileLocale()
  } catch (error) {
    console.error(error)
  }
  try {
    useThemeStore().clearUserThemeSource()
  } catch (error) {
    console.error(error)
  }
}

/** The mobile shell's push token; the desktop host never sets one. */
export function removePushToken(): void {
  localStorage.removeItem(PUSH_TOKEN_KEY)
}
