import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { ApiClient, apiPost, type ApiError } from '@/core/api'
import { type AuthUser } from '@/core/auth/auth.types'
import { getToken, removeToken, saveToken } from '@/core/auth/token'
import { applyUserPreferences, forgetUserPreferences, removePushToken } from '@/core/auth/session-effects'
import { leaveChannelsByPrefix } from '@/core/live/channel-registry'
import { useCompaniesStore } from './companies.store'
import { usePermissionsStore } from './permissions.store'
import { useUserShortcutsStore } from './user-shortcuts.store'
import { clearMarketplaceAccess } from '@/core/router/marketplace-access'

type FieldErrors = Record<string, string[]>

/**
 * Whether a failed session check means the server rejected the session.
 * Server faults (5xx) and lost connections leave the user signed in.
 */
export function isSessionRejected(error: unknown): boolean {
  const err = (error ?? {}) as Partial<ApiError> & { status?: number }
  const status = typeof err.status === 'number' ? err.status : undefined
  if (status === 0) return false
  if (status !== undefined) return status === 401 || status === 403 || status === 419 || status === 422
  // A body without a status: the server answered, and not with a transport failure.
  return err.message !== 'network-error' && (err.errors !== undefined || typeof err.message === 'string')
}

export const useAuthStore = defineStore('auth', () => {
  const user = ref<AuthUser>({})
  const isAuthenticated = ref(getToken() !== null)
  const errors = ref<FieldErrors>({})
  /** True once a session check has answered for the current token. */
  const isVerified = ref(false)

  const mustChangePassword = computed(() => user.value.must_change_password === true)

  function setAuth(answer: AuthUser & { api_token?: string | null }): void {
    const { api_token: token, ...rest } = answer
    if (token) saveToken(token)
    isAuthenticated.value = true
    user.value = rest
    errors.value = {}
    applyUserPreferences(rest)
  }

  /** Clears everything that belongs to the signed-in user. */
  function clearUserScopedState(): void {
    useCompaniesStore().reset()
    usePermissionsStore().clearPermissions()
    useUserShortcutsStore().reset()
    clearMarketplaceAccess()
    leaveChannelsByPrefix()
  }

  function purgeAuth(): void {
    isAuthenticated.value = false
    isVerified.value = false
    user.value = {}
    errors.value = {}
    removeToken()
    forgetUserPreferences()
    clearUserScopedState()
  }

  function logout(): void {
    removePushToken()
    purgeAuth()
  }

  let verification: Promise<void> | null = null
  let verificationToken: string | null = null

  function verifyAuth(): Promise<void> {
    const token = getToken()
    if (!token) {
      if (isAuthenticated.value || user.value.id !== undefined) purgeAuth()
      return Promise.resolve()
    }
    // Navigations in quick succession share one check of the same token.
    if (verification && verificationToken === token) return verification
    verificationToken = token
    ApiClient.setHeader()
    const current = (async () => {
      try {
        const answer = await apiPost<AuthUser & { api_token?: string }>('auth/verify-session', { api_token: token })
        // A sign-in or sign-out meanwhile makes this answer stale.
        if (getToken() !== token) return
        setAuth(answer)
        isVerified.value = true
      } catch (error) {
        if (getToken() !== token) return
        if (isSessionRejected(error)) {
          const err = error as Partial<ApiError>
          purgeAuth()
          errors.value = (err.errors as FieldErrors | undefined) ?? {}
        }
      } finally {
        if (verificationToken === token) verification = null
      }
    })()
    verification = current
    return current
  }

  return {
    user,
    isAuthenticated,
    errors,
    isVerified,
    mustChangePassword,
    setAuth,
    purgeAuth,
    logout,
    verifyAuth,
  }
})
