// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const LOCALES = ['en-US', 'pl-PL', 'de-DE', 'fr-FR', 'it-IT', 'nl-NL']
const PLURAL = /\.(zero|one|two|few|many|other)$/
const dir = fileURLToPath(new URL('.', import.meta.url))

function load(locale: string, area: string): Record<string, string> {
  return JSON.parse(readFileSync(join(dir, locale, `${area}.json`), 'utf8')) as Record<string, string>
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([\w.-]+)\s*\}\}/g)].map((m) => m[1]).sort()
}

const areas = [...new Set(LOCALES.flatMap((l) => readdirSync(join(dir, l)).filter((f) => f.endsWith('.json'))))].map(
  (f) => f.replace(/\.json$/, ''),
)

describe.each(areas)('catalog area %s', (area) => {
  const catalogs = Object.fromEntries(LOCALES.map((l) => [l, load(l, area)]))
  const english = catalogs['en-US']
  const pluralBases = (c: Record<string, string>) =>
    new Set(
      Object.keys(c)
        .filter((k) => PLURAL.test(k))
        .map((k) => k.replace(PLURAL, '')),
    )
  const plainKeys = (c: Record<string, string>) =>
    Object.keys(c)
      .filter((k) => !PLURAL.test(k))
      .sort()

  it.each(LOCALES)('%s has the same keys, each beginning with its area', (locale) => {
    const c = catalogs[locale]
    expect(plainKeys(c)).toEqual(plainKeys(english))
    expect([...pluralBases(c)].sort()).toEqual([...pluralBases(english)].sort())
    // General texts ("common.") may be split over several files; everything else begins with its area.
    for (const key of Object.keys(c)) expect(key.startsWith(`${area}.`) || key.startsWith('common.'), key).toBe(true)
    for (const [key, text] of Object.entries(c)) expect(text.trim(), key).not.toBe('')
  })

  it.each(LOCALES)('%s keeps the placeholders of every text', (locale) => {
    const c = catalogs[locale]
    for (const key of plainKeys(english)) expect(placeholders(c[key]), key).toEqual(placeholders(english[key]))
    for (const base of pluralBases(english)) {
      const other = english[`${base}.other`]
      if (other === undefined) continue // reported by the plural-form check
      const want = placeholders(other)
      for (const [key, text] of Object.entries(c)) {
        if (key.replace(PLURAL, '') === base && PLURAL.test(key)) expect(placeholders(text), key).toEqual(want)
      }
    }
  })

  it.each(LOCALES)('%s has ".other" and every plural form the language needs', (locale) => {
    const c = catalogs[locale]
    const categories = new Intl.PluralRules(locale).resolvedOptions().pluralCategories
    for (const base of pluralBases(c)) {
      expect(c[`${base}.other`], `${base}.other`).toBeTruthy()
      for (const cat of categories) expect(c[`${base}.${cat}`], `${base}.${cat}`).toBeTruthy()
    }
  })
})
