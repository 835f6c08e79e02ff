// Application settings: defaults, change tracking, advance threshold.

export type ThemeChoice = 'light' | 'dark' | 'system'

export interface UserSettings {
  language: string
  default_currency: string
  theme: ThemeChoice
  timezone: string | null
}

export const TIME_ZONES = [
  'Europe/Warsaw',
  'Europe/Berlin',
  'Europe/Amsterdam',
  'Europe/Brussels',
  'Europe/Paris',
  'Europe/Rome',
  'Europe/Madrid',
  'Europe/Vienna',
  'Europe/Prague',
  'Europe/Bratislava',
  'Europe/Budapest',
  'Europe/Vilnius',
  'Europe/Riga',
  'Europe/Tallinn',
  'Europe/Bucharest',
  'Europe/Kiev',
  'Europe/London',
  'Europe/Dublin',
  'Europe/Lisbon',
  'UTC',
] as const

export const THEMES: readonly ThemeChoice[] = ['light', 'dark', 'system']

export function isThemeChoice(v: unknown): v is ThemeChoice {
  return v === 'light' || v === 'dark' || v === 'system'
}

/** Fills what the server left out with the page's defaults. */
export function withDefaults(
  raw: Partial<UserSettings> | null | undefined,
  currentTheme?: string | null,
): UserSettings {
  const fallbackTheme: ThemeChoice = isThemeChoice(currentTheme) ? currentTheme : 'system'
  return {
    language: raw?.language || 'pl',
    default_currency: raw?.default_currency || 'PLN',
    theme: isThemeChoice(raw?.theme) ? raw.theme : fallbackTheme,
    timezone: raw?.timezone || null,
  }
}

const FIELDS: readonly (keyof UserSettings)[] = ['language', 'default_currency', 'theme', 'timezone']

/** Names of the fields that differ from the loaded values. */
export function changedFields(loaded: UserSettings, form: UserSettings): (keyof UserSettings)[] {
  return FIELDS.filter((f) => (loaded[f] ?? null) !== (form[f] ?? null))
}

export function countUnsavedChanges(loaded: UserSettings, form: UserSettings): number {
  return changedFields(loaded, form).length
}

/** First locale whose language part equals `language`, else the first locale. */
export function localeForLanguage(language: string, locales: readonly string[]): string {
  const lang = language.toLowerCase().split(/[-_]/)[0]
  return locales.find((l) => l.toLowerCase().split('-')[0] === lang) ?? locales[0] ?? 'en-US'
}

export const ADVANCE_DEFAULT_PERCENT = 30

/** An integer from 1 to 100; text input from a number field is accepted. */
export function isValidAdvancePercent(value: unknown): boolean {
  const n = typeof value === 'string' ? (value.trim() === '' ? NaN : Number(value)) : value
  return typeof n === 'number' && Number.isInteger(n) && n >= 1 && n <= 100
}

/** The value sent: the number when required, null when not. */
export function advancePayload(required: boolean, value: unknown): number | null {
  if (!required) return null
  return Number(value)
}

export function advanceDiffers(saved: number | null, required: boolean, value: unknown): boolean {
  const next = required ? Number(value) : null
  return next !== saved
}

export function canSaveAdvance(loaded: boolean, saved: number | null, required: boolean, value: unknown): boolean {
  if (!loaded) return false
  if (required && !isValidAdvancePercent(value)) return false
  return advanceDiffers(saved, required, value)
}
