import { describe, expect, it } from 'vitest'
import {
  isAccountSecured,
  isPasswordStale,
  recoveryHintKey,
  type RecoverySummary,
  type SecuritySummary,
} from './security-summary.utils'

const recovery: RecoverySummary = {
  methods_active: 3,
  methods_total: 3,
  backup_email_masked: 'a***@x.pl',
  pending_backup_email: null,
  backup_email_verified: true,
  phone: '600100200',
  phone_code: '48',
  recovery_codes_remaining: 10,
}
const now = Date.parse('2025-06-01T12:00:00Z')
const daysAgo = (d: number) => new Date(now - d * 86400000).toISOString()

function summary(patch: Partial<SecuritySummary> = {}): SecuritySummary {
  return {
    login: null,
    login_company_code: null,
    email: 'a@x.pl',
    email_verified_at: null,
    pending_email_change: null,
    email_change_requires_confirmation: false,
    password_changed_at: daysAgo(10),
    password_changed_at_is_exact: true,
    active_sessions_count: 1,
    active_devices_count: 1,
    recovery,
    ...patch,
  }
}

describe('security summary', () => {
  it('needs attention once the password is 365 days old', () => {
    expect(isPasswordStale(daysAgo(364), now)).toBe(false)
    expect(isPasswordStale(daysAgo(365), now)).toBe(true)
    expect(isAccountSecured(summary(), now)).toBe(true)
    expect(isAccountSecured(summary({ password_changed_at: daysAgo(365) }), now)).toBe(false)
  })

  it('names the next recovery step in order', () => {
    expect(recoveryHintKey(recovery)).toBe('security.figures.recovery.all-set')
    const none = {
      ...recovery,
      methods_active: 0,
      backup_email_verified: false,
      phone: null,
      recovery_codes_remaining: 0,
    }
    expect(recoveryHintKey(none)).toBe('security.figures.recovery.add-backup')
    expect(recoveryHintKey({ ...none, backup_email_verified: true, methods_active: 1 })).toBe(
      'security.figures.recovery.add-phone',
    )
    expect(recoveryHintKey({ ...recovery, methods_active: 2, recovery_codes_remaining: 0 })).toBe(
      'security.figures.recovery.generate-codes',
    )
    expect(isAccountSecured(summary({ recovery: { ...recovery, methods_active: 2 } }), now)).toBe(false)
  })
})
