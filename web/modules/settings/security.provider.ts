// Calls of the account security and devices pages.
import { apiDelete, apiGet, apiPost, apiPut } from '@/core/api'
import type { NotificationGroup } from '@/core/live/notification-settings'
import type { RecoverySummary, SecuritySummary } from './utils/security-summary.utils'
import type { UserSession } from './utils/sessions.utils'

interface RecoveryAnswer {
  recovery: RecoverySummary
}

export const securityProvider = {
  getSummary: () => apiGet<SecuritySummary>('user/security'),

  changeEmail: (email: string, password: string) =>
    apiPut<{ requires_confirmation: boolean }>('user/security/email', { email, password }),
  confirmEmail: (code: string) => apiPost('user/security/email/confirm', { code }),
  resendEmailCode: () => apiPost('user/security/email/resend'),
  cancelEmailChange: () => apiDelete('user/security/email'),

  changePassword: (body: { current_password: string; password: string; password_confirmation: string }) =>
    apiPut<{ revoked_sessions: number }>('user/security/password', body),

  setBackupEmail: (email: string, password: string) =>
    apiPut<RecoveryAnswer>('user/security/recovery/email', { email, password }),
  confirmBackupEmail: (code: string) => apiPost<RecoveryAnswer>('user/security/recovery/email/confirm', { code }),
  resendBackupEmailCode: () => apiPost('user/security/recovery/email/resend'),
  removeBackupEmail: () => apiDelete<RecoveryAnswer>('user/security/recovery/email'),

  setPhone: (phone: string, phone_code: string) =>
    apiPut<RecoveryAnswer>('user/security/recovery/phone', { phone, phone_code }),
  removePhone: () => apiDelete<RecoveryAnswer>('user/security/recovery/phone'),

  generateCodes: (password: string) =>
    apiPost<{ codes: string[]; recovery: RecoverySummary }>('user/security/recovery/codes', { password }),
  invalidateCodes: () => apiDelete<RecoveryAnswer>('user/security/recovery/codes'),

  getSessions: () => apiGet<{ results: UserSession[] }>('user/sessions'),
  closeSession: (id: number | string) => apiDelete(`user/sessions/${encodeURIComponent(String(id))}`),
  closeOtherSessions: () => apiDelete<{ revoked_sessions: number }>('user/sessions'),

  getNotificationSettings: () => apiGet<{ groups: NotificationGroup[] }>('user/notification-settings'),
  saveNotificationSetting: (key: string, email: boolean, push: boolean) =>
    apiPut<{ groups: NotificationGroup[] }>('user/notification-settings', { settings: { [key]: { email, push } } }),
}
