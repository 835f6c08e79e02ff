import { describe, expect, it } from 'vitest'
import {
  advancePayload,
  canSaveAdvance,
  countUnsavedChanges,
  isValidAdvancePercent,
  localeForLanguage,
  TIME_ZONES,
  withDefaults,
} from './app-settings.utils'

const LOCALES = ['en-US', 'fr-FR', 'pl-PL', 'de-DE', 'nl-NL', 'it-IT']

describe('user settings form', () => {
  it('fills gaps with the defaults', () => {
    expect(withDefaults({}, 'dark')).toEqual({ language: 'pl', default_currency: 'PLN', theme: 'dark', timezone: null })
    expect(withDefaults(null)).toMatchObject({ theme: 'system' })
    expect(withDefaults({ theme: 'light', timezone: 'UTC' }, 'dark')).toMatchObject({ theme: 'light', timezone: 'UTC' })
  })

  it('counts unsaved changes field by field', () => {
    const loaded = withDefaults({ language: 'pl', timezone: null })
    expect(countUnsavedChanges(loaded, { ...loaded })).toBe(0)
    expect(countUnsavedChanges(loaded, { ...loaded, theme: 'dark' })).toBe(1)
    expect(
      countUnsavedChanges(loaded, { ...loaded, language: 'de', timezone: 'Europe/Berlin', default_currency: 'EUR' }),
    ).toBe(3)
    // changing back counts as no change
    expect(countUnsavedChanges(loaded, { ...loaded, timezone: null })).toBe(0)
  })

  it('maps a saved language to the first matching locale', () => {
    expect(localeForLanguage('de', LOCALES)).toBe('de-DE')
    expect(localeForLanguage('pl-PL', LOCALES)).toBe('pl-PL')
    expect(localeForLanguage('cs', LOCALES)).toBe('en-US')
  })

  it('offers twenty time zones', () => {
    expect(TIME_ZONES).toHaveLength(20)
    expect(TIME_ZONES).toContain('Europe/Kiev')
  })
})

describe('advance threshold', () => {
  it.each([
    [30, true],
    ['30', true],
    [1, true],
    [100, true],
    [0, false],
    [12.5, false],
    ['12.5', false],
    [101, false],
    ['', false],
    [null, false],
  ])('%j valid: %s', (value, valid) => {
    expect(isValidAdvancePercent(value)).toBe(valid)
  })

  it('sends null when not required and keeps save disabled on invalid input', () => {
    expect(advancePayload(false, 30)).toBeNull()
    expect(advancePayload(true, '40')).toBe(40)
    expect(canSaveAdvance(true, 30, false, 30)).toBe(true)
    expect(canSaveAdvance(true, 30, true, 30)).toBe(false)
    expect(canSaveAdvance(true, 30, true, 0)).toBe(false)
    expect(canSaveAdvance(true, 30, true, 12.5)).toBe(false)
    expect(canSaveAdvance(false, null, true, 30)).toBe(false)
    expect(canSaveAdvance(true, null, true, 30)).toBe(true)
  })
})
