import type { Router } from 'vue-router'
import { useAuthStore } from '@/core/stores/auth.store'
import { getToken } from './token'
import { SELECTED_COMPANY_KEY, type SignInAnswer } from './auth.types'

/** Shared end of sign-in and sign-up. */
export async function authenticateUser(answer: SignInAnswer, router: Router): Promise<void> {
  const auth = useAuthStore()
  if (getToken()) auth.logout()
  auth.purgeAuth()
  auth.setAuth({ ...answer.user, api_token: answer.api_token })
  auth.isVerified = true
  if (answer.company_id !== undefined && answer.company_id !== null) {
    localStorage.setItem(SELECTED_COMPANY_KEY, String(answer.company_id))
  }
  await router.push({ name: answer.user.must_change_password ? 'password-change-required' : 'dashboard' })
}

/** Sign-out from the account menu and the forced-password page. */
export async function signOut(router: Router): Promise<void> {
  useAuthStore().logout()
  await router.push({ name: 'sign-in' })
}
