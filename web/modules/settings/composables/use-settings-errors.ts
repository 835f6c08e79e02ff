// Server codes of the settings pages turned into texts of the current locale.
import { hasMessage, trans } from '@/core/i18n'
import { ACCOUNT_FORM_ERRORS } from '@/core/auth'

/** Codes this area translates itself (beyond the shared account-form table). */
const EXTRA_CODES = [
  'too-many-attempts',
  'too-many-requests',
  'expired-verification-code-please-try-again',
  'invalid-phone',
  'invalid-advance-percent',
  'owner-only',
]

/** Code → text table for useApiErrors; texts come from the security catalog. */
export function settingsErrorTable(): Record<string, string> {
  const table: Record<string, string> = {}
  for (const code of [...Object.keys(ACCOUNT_FORM_ERRORS), ...EXTRA_CODES]) {
    const key = `security.server-validation.${code}`
    table[code] = hasMessage(key) ? trans(key) : (ACCOUNT_FORM_ERRORS[code] ?? code)
  }
  return table
}

/** The server's message when it is a code we can show, else the screen's own text. */
export function errorMessage(error: unknown, fallbackKey: string): string {
  const message = (error as { message?: unknown } | null)?.message
  if (typeof message === 'string') {
    const key = `security.server-validation.${message}`
    if (hasMessage(key)) return trans(key)
  }
  return trans(fallbackKey)
}
