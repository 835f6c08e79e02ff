import { afterEach, describe, expect, it } from 'vitest'
import { locale } from '@/core/i18n'
import { relativeDaysAgo, relativeTimeAgo } from './relative-time'

const now = new Date(2024, 5, 15, 12, 0)
const ago = (ms: number) => new Date(now.getTime() - ms)
const MIN = 60_000
const DAY = 86_400_000

describe('relative times in the current language', () => {
  afterEach(() => {
    locale.value = 'en-US'
  })

  it.each([
    ['en-US', ago(30_000), 'now'],
    ['en-US', ago(5 * MIN), '5 minutes ago'],
    ['en-US', ago(90 * MIN), '1 hour ago'],
    ['en-US', new Date(2024, 5, 14, 6, 0), 'yesterday'],
    ['de-DE', ago(5 * MIN), 'vor 5 Minuten'],
    ['fr-FR', ago(30_000), 'maintenant'],
    ['pl-PL', ago(30_000), 'Przed chwilą'],
    ['pl-PL', ago(5 * MIN), '5 min temu'],
  ] as const)('time ago in %s', (code, value, text) => {
    locale.value = code
    expect(relativeTimeAgo(value, now)).toBe(text)
  })

  it.each([
    ['en-US', now, 'today'],
    ['en-US', ago(DAY), 'yesterday'],
    ['en-US', ago(5 * DAY), '5 days ago'],
    ['en-US', ago(30 * DAY), '4 weeks ago'],
    ['en-US', ago(400 * DAY), 'last year'],
    ['it-IT', now, 'oggi'],
    ['nl-NL', ago(DAY), 'gisteren'],
    ['pl-PL', now, 'dziś'],
    ['en-US', 'nonsense', '—'],
  ] as const)('days ago in %s', (code, value, text) => {
    locale.value = code
    expect(relativeDaysAgo(value, now)).toBe(text)
  })
})
