import { beforeEach, describe, expect, it, vi } from 'vitest'
import {
  detectLocale,
  fillPlaceholders,
  locale,
  normalizeLocale,
  registerMessages,
  sortAreaFiles,
  trans,
  transCount,
} from '@/core/i18n'

describe('locale choice', () => {
  it.each([
    ['de-AT', 'de-DE'],
    ['pl', 'pl-PL'],
    ['FR-ca', 'fr-FR'],
    ['cs-CZ', null],
    ['', null],
    ['it-IT', 'it-IT'],
  ])('normalizes %s → %s', (code, expected) => {
    expect(normalizeLocale(code)).toBe(expected)
  })

  it.each([
    [null, { language: 'de-AT', languages: ['de-AT'] }, 'de-DE'],
    [null, { language: 'cs-CZ', languages: ['cs-CZ', 'sk'] }, 'en-US'],
    [null, { language: 'cs-CZ', languages: ['cs-CZ', 'nl-BE'] }, 'nl-NL'],
    ['fr-FR', { language: 'de-DE', languages: [] }, 'fr-FR'],
    ['xx-XX', { language: 'it', languages: [] }, 'it-IT'],
  ])('stored %s with browser %o starts in %s', (stored, nav, expected) => {
    expect(detectLocale(stored, nav)).toBe(expected)
  })

  it('merges areas in their fixed order, unknown areas last', () => {
    const files = [
      '../locales/en-US/orders.json',
      '../locales/en-US/zeta.json',
      '../locales/en-US/common.json',
      '../locales/en-US/guide.json',
    ]
    expect(sortAreaFiles(files).map((f) => f.split('/').pop())).toEqual([
      'common.json',
      'guide.json',
      'orders.json',
      'zeta.json',
    ])
  })
})

describe('trans and transCount', () => {
  beforeEach(() => {
    registerMessages('en-US', {
      't.hello': 'Hello {{ name }}, you have {{count}} items',
      't.only-en': 'English only',
      't.card.one': '{{count}} card',
      't.card.other': '{{count}} cards',
    })
    registerMessages('pl-PL', {
      't.hello': 'Cześć {{name}}',
      't.card.one': '{{count}} karta',
      't.card.few': '{{count}} karty',
      't.card.many': '{{count}} kart',
      't.card.other': '{{count}} karty',
      't.no-few.one': '{{count}} jeden',
      't.no-few.other': '{{count}} inne',
    })
    registerMessages('fr-FR', {
      't.card.one': '{{count}} carte',
      't.card.many': '{{count}} de cartes',
      't.card.other': '{{count}} cartes',
    })
    registerMessages('it-IT', {
      't.card.one': '{{count}} scheda',
      't.card.many': '{{count}} di schede',
      't.card.other': '{{count}} schede',
    })
    locale.value = 'en-US'
  })

  it('falls back to English, then to the key; unknown placeholders stay', () => {
    locale.value = 'de-DE'
    expect(trans('t.only-en')).toBe('English only')
    expect(trans('t.missing')).toBe('t.missing')
    expect(trans('t.hello', { name: 'Ala' })).toBe('Hello Ala, you have {{count}} items')
    expect(trans('t.hello')).toBe('Hello {{ name }}, you have {{count}} items')
    expect(fillPlaceholders('{{ a }}-{{b}}', { a: 1, b: 'x' })).toBe('1-x')
  })

  it.each([
    ['pl-PL', 1, '1 karta'],
    ['pl-PL', 3, '3 karty'],
    ['pl-PL', 22, '22 karty'],
    ['pl-PL', 5, '5 kart'],
    ['pl-PL', 12, '12 kart'],
    ['pl-PL', 1.5, '1.5 karty'],
    ['en-US', 5, '5 cards'],
    ['en-US', 1, '1 card'],
    ['fr-FR', 0, '0 carte'],
    ['fr-FR', 1000000, '1000000 de cartes'],
    ['fr-FR', 2, '2 cartes'],
    ['it-IT', 1000000, '1000000 di schede'],
    ['it-IT', 1, '1 scheda'],
    ['de-DE', 2, '2 cards'],
  ])('%s: %d → %s', (code, count, expected) => {
    locale.value = code as typeof locale.value
    expect(transCount('t.card', count)).toBe(expected)
  })

  it('uses ".other" when the exact plural form is missing', () => {
    locale.value = 'pl-PL'
    expect(transCount('t.no-few', 3)).toBe('3 inne')
  })
})

describe('start-up language', () => {
  it('shows the frame in the stored language first and the modules once their texts are asked for', async () => {
    vi.resetModules()
    localStorage.setItem('app-locale', 'pl-PL')
    const i18n = await import('@/core/i18n')
    await i18n.initLocale()
    expect(i18n.locale.value).toBe('pl-PL')
    expect(i18n.trans('auth.sign-in.title')).toBe('Logowanie')
    expect(i18n.trans('common.search.placeholder')).toBe('Szukaj... (min. 2 znaki)')
    // The rest of the catalog waits for a signed-in page instead of racing the first screen.
    expect(i18n.trans('customers.search.placeholder')).not.toBe('Szukaj klientów')
    await i18n.loadModuleCatalogs()
    expect(i18n.trans('customers.search.placeholder')).toBe('Szukaj klientów')
    expect(i18n.trans('auth.sign-in.title')).toBe('Logowanie')
    localStorage.removeItem('app-locale')
  })
})
