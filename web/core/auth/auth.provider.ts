import { apiGet, apiPost, apiPut } from '@/core/api'
import type { SignInAnswer } from './auth.types'

export interface InvitationInfo {
  email: string
  company_name: string
  language?: string | null
  requires_activation: boolean
  first_name?: string | null
  last_name?: string | null
}

export type SignInBody = { email: string; password: string } | { company_code: string; login: string; password: string }

export const authProvider = {
  login: (body: SignInBody) => apiPost<SignInAnswer>('auth/login', body),
  register: (body: {
    email: string
    password: string
    password_confirmation: string
    first_name: string
    last_name: string
    token: string
  }) => apiPost<SignInAnswer>('auth/register', body),
  invitation: (code: string) => apiGet<InvitationInfo>(`auth/register/${encodeURIComponent(code)}`),
  checkEmail: (email: string) => apiPost<unknown>('auth/check-email', { email }),
  requestReset: (email: string) => apiPost<unknown>('auth/password/request-reset', { email }),
  verifyCode: (email: string, code: string) => apiPost<unknown>('auth/password/verify-code', { email, code }),
  resetPassword: (body: { email: string; code: string; password: string; password_confirmation: string }) =>
    apiPost<unknown>('auth/password/reset', body),
  setInitialPassword: (password: string, passwordConfirmation: string) =>
    apiPut<unknown>('user/security/password/initial', {
      password,
      password_confirmation: passwordConfirmation,
    }),
}
