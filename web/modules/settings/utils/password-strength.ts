// Password rules shared by the strength meter and the change-password form.
// Polish (and any other) letters count through the Unicode case classes.

export interface PasswordRuleResult {
  minLength: boolean
  mixedCase: boolean
  digit: boolean
  specialOrLong: boolean
}

export type StrengthColor = 'success' | 'warning' | 'danger'

export const PASSWORD_MIN_LENGTH = 8
export const PASSWORD_LONG_LENGTH = 12
export const PASSWORD_MAX_LENGTH = 255

const LOWER = /\p{Ll}/u
const UPPER = /\p{Lu}/u
const DIGIT = /\p{Nd}/u
const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{Nd}]/u

/** Length in code points, so an emoji or a combined letter counts once. */
export function passwordLength(password: string): number {
  return [...password].length
}

export function checkPasswordRules(password: string): PasswordRuleResult {
  const length = passwordLength(password)
  return {
    minLength: length >= PASSWORD_MIN_LENGTH,
    mixedCase: LOWER.test(password) && UPPER.test(password),
    digit: DIGIT.test(password),
    specialOrLong: NOT_LETTER_OR_DIGIT.test(password) || length >= PASSWORD_LONG_LENGTH,
  }
}

export function passwordScore(password: string): number {
  const rules = checkPasswordRules(password)
  return Object.values(rules).filter(Boolean).length
}

/** A new password is acceptable once the first three rules hold. */
export function isPasswordAcceptable(password: string): boolean {
  const rules = checkPasswordRules(password)
  return rules.minLength && rules.mixedCase && rules.digit
}

/** Catalog key of the label for a score; null for an empty password. */
export function strengthLabelKey(password: string): string | null {
  if (password.length === 0) return null
  const keys = [
    'security.password.strength.very-weak',
    'security.password.strength.very-weak',
    'security.password.strength.weak',
    'security.password.strength.fair',
    'security.password.strength.strong',
  ]
  return keys[passwordScore(password)] ?? null
}

export function strengthColor(score: number): StrengthColor {
  if (score >= 4) return 'success'
  if (score >= 3) return 'warning'
  return 'danger'
}

export interface PasswordChangeForm {
  current_password: string
  password: string
  password_confirmation: string
}

export function canSubmitPasswordChange(form: PasswordChangeForm): boolean {
  return (
    form.current_password.length > 0 &&
    isPasswordAcceptable(form.password) &&
    form.password === form.password_confirmation
  )
}
