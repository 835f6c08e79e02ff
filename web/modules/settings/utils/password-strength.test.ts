import { describe, expect, it } from 'vitest'
import {
  canSubmitPasswordChange,
  checkPasswordRules,
  isPasswordAcceptable,
  passwordScore,
  strengthColor,
  strengthLabelKey,
} from './password-strength'

describe('password strength', () => {
  it.each([
    // password, score, acceptable, label
    ['', 0, false, null],
    ['abcdefgh', 1, false, 'very-weak'],
    ['Abcdefg1', 3, true, 'fair'],
    ['Abcdefgh1234', 4, true, 'strong'],
    ['Abcdefg1!', 4, true, 'strong'],
    ['ab1!', 2, false, 'weak'],
    // Polish letters count as lower and upper case
    ['żółćgęśl1Ą', 3, true, 'fair'],
    ['ŁÓDŹąęść12', 3, true, 'fair'],
    ['zażółćgęśl', 1, false, 'very-weak'],
    // a Polish letter is a letter, not a special character
    ['Ąbcdefgh', 2, false, 'weak'],
  ])('%j scores %i', (password, score, acceptable, label) => {
    expect(passwordScore(password)).toBe(score)
    expect(isPasswordAcceptable(password)).toBe(acceptable)
    expect(strengthLabelKey(password)).toBe(label ? `security.password.strength.${label}` : null)
  })

  it('counts characters, not UTF-16 units, for the length rules', () => {
    expect(checkPasswordRules('Ąę1ÓŁźć').minLength).toBe(false) // 7 letters
    expect(checkPasswordRules('Ąę1ÓŁźćż').minLength).toBe(true)
  })

  it('colours by score', () => {
    expect([0, 1, 2, 3, 4].map(strengthColor)).toEqual(['danger', 'danger', 'danger', 'warning', 'success'])
  })

  it('enables the change only with the current password, an acceptable new one and a match', () => {
    const ok = { current_password: 'x', password: 'Abcdefg1', password_confirmation: 'Abcdefg1' }
    expect(canSubmitPasswordChange(ok)).toBe(true)
    expect(canSubmitPasswordChange({ ...ok, current_password: '' })).toBe(false)
    expect(canSubmitPasswordChange({ ...ok, password_confirmation: 'Abcdefg2' })).toBe(false)
    expect(canSubmitPasswordChange({ ...ok, password: 'abcdefg1', password_confirmation: 'abcdefg1' })).toBe(false)
  })
})
