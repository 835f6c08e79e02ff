// Derived figures of the account security summary.

export interface RecoverySummary {
  methods_active: number
  methods_total: number
  backup_email_masked: string | null
  pending_backup_email: { email: string } | null
  backup_email_verified: boolean
  phone: string | null
  phone_code: string | null
  recovery_codes_remaining: number
}

export interface SecuritySummary {
  login: string | null
  login_company_code: string | null
  email: string | null
  email_verified_at: string | null
  pending_email_change: { new_email: string } | null
  email_change_requires_confirmation: boolean
  password_changed_at: string | null
  password_changed_at_is_exact: boolean
  active_sessions_count: number
  active_devices_count: number
  recovery: RecoverySummary
}

export const PASSWORD_STALE_DAYS = 365
const DAY_MS = 24 * 60 * 60 * 1000

export function passwordAgeDays(changedAt: string | null, now: number = Date.now()): number | null {
  if (!changedAt) return null
  const t = Date.parse(changedAt)
  if (Number.isNaN(t)) return null
  return Math.floor((now - t) / DAY_MS)
}

export function isPasswordStale(changedAt: string | null, now: number = Date.now()): boolean {
  const days = passwordAgeDays(changedAt, now)
  return days !== null && days >= PASSWORD_STALE_DAYS
}

export function allRecoveryActive(r: RecoverySummary): boolean {
  return r.methods_total > 0 && r.methods_active >= r.methods_total
}

/** Catalog key of the next recovery step, or of "all set". */
export function recoveryHintKey(r: RecoverySummary): string {
  if (allRecoveryActive(r)) return 'security.figures.recovery.all-set'
  if (!r.backup_email_verified) return 'security.figures.recovery.add-backup'
  if (!r.phone) return 'security.figures.recovery.add-phone'
  return 'security.figures.recovery.generate-codes'
}

export function isAccountSecured(s: SecuritySummary, now: number = Date.now()): boolean {
  return allRecoveryActive(s.recovery) && !isPasswordStale(s.password_changed_at, now)
}

/** "+48 600100200": calling code, a blank, the number. */
export function formatContactPhone(code: string | null, phone: string | null): string {
  return `+${code ?? ''} ${phone ?? ''}`
}
