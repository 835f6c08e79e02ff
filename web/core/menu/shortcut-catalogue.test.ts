import { afterEach, describe, expect, it } from 'vitest'
import { hasMessage, locale } from '@/core/i18n'
import { SHORTCUT_CATALOGUE, shortcutLabel } from './shortcut-catalogue'

describe('shortcut catalogue', () => {
  afterEach(() => {
    locale.value = 'en-US'
  })

  it('labels every shortcut from the catalogs, never with a raw key or a fixed text', () => {
    const missing = Object.entries(SHORTCUT_CATALOGUE)
      .filter(([, def]) => !hasMessage(def.label))
      .map(([key, def]) => `${key}: ${def.label}`)
    expect(missing).toEqual([])
  })

  it('answers the label in the current language and unknown keys as they are', () => {
    expect(shortcutLabel('create_quote')).toBe('Create quote')
    expect(shortcutLabel('no_such_shortcut')).toBe('no_such_shortcut')
  })
})
