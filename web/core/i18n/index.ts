// Message catalogs and lookup. Flat catalogs per locale, merged from area files
// under web/locales/<locale>/<area>.json; placeholders are written {{ name }}.
import { computed, ref, shallowRef, type Ref } from 'vue'
export { literal } from './literal'

export const LOCALES = [
  { code: 'en-US', label: 'English' },
  { code: 'fr-FR', label: 'Français' },
  { code: 'pl-PL', label: 'Polski' },
  { code: 'de-DE', label: 'Deutsch' },
  { code: 'nl-NL', label: 'Nederlands' },
  { code: 'it-IT', label: 'Italiano' },
] as const

export type LocaleCode = (typeof LOCALES)[number]['code']
export const DEFAULT_LOCALE: LocaleCode = 'en-US'
export const availableLocales = LOCALES

export const LOCALE_KEY = 'app-locale'
export const LOCALE_USER_SOURCE_KEY = 'app-locale-user-source'

/** Merge order of the area catalogs; a later area wins on a duplicate key. */
export const AREA_ORDER = [
  'common',
  'guide',
  'mobile-nav',
  'assistant',
  'boards',
  'contracts',
  'customers',
  'employees',
  'labels',
  'marketplace',
  'marketplace-operator',
  'marketplace-seller',
  'my-work',
  'orders',
  'pricing',
  'quotes',
  'roles',
  'suppliers',
  'supplier-hub',
]

export type Messages = Record<string, string>
export type MessageParams = Record<string, string | number | null | undefined>

const CODES = new Set<string>(LOCALES.map((l) => l.code))

export function isLocaleCode(code: unknown): code is LocaleCode {
  return typeof code === 'string' && CODES.has(code)
}

/** "de-AT" → "de-DE", "pl" → "pl-PL", unknown → null. */
export function normalizeLocale(code: string | null | undefined): LocaleCode | null {
  if (!code) return null
  if (isLocaleCode(code)) return code
  const lang = code.split('-')[0].toLowerCase()
  if (!lang) return null
  const hit = LOCALES.find((l) => l.code.split('-')[0].toLowerCase() === lang)
  return hit ? hit.code : null
}

function areaRank(area: string): number {
  const i = AREA_ORDER.indexOf(area)
  return i < 0 ? AREA_ORDER.length : i
}

type AreaFile = { path: string; area: string; locale: string }

function describe(path: string): AreaFile {
  const m = /locales\/([^/]+)\/([^/]+)\.json$/.exec(path)
  return { path, locale: m?.[1] ?? '', area: m?.[2] ?? '' }
}

/** Sorts area files into merge order (known areas first in their order, then the rest by name). */
export function sortAreaFiles<T extends string>(paths: T[]): T[] {
  return [...paths].sort((a, b) => {
    const da = describe(a)
    const db = describe(b)
    return areaRank(da.area) - areaRank(db.area) || da.area.localeCompare(db.area)
  })
}

export function mergeCatalogs(parts: Messages[]): Messages {
  return Object.assign({}, ...parts) as Messages
}

// English is the fallback. The areas the signed-out screens and the frame show are
// part of the entry; the modules' English areas load with the first signed-in page
// (loadModuleCatalogs), so the sign-in screen neither downloads nor parses them.
// Other locales are fetched whole, on demand.
export const SHELL_AREAS = ['common', 'kit', 'routing', 'forms', 'guide', 'menu', 'search', 'auth']
const englishShell = import.meta.glob<Messages>(
  '../../locales/en-US/{common,kit,routing,forms,guide,menu,search,auth}.json',
  {
    eager: true,
    import: 'default',
  },
)
const englishModules = import.meta.glob<Messages>(
  ['../../locales/en-US/*.json', '!../../locales/en-US/{common,kit,routing,forms,guide,menu,search,auth}.json'],
  { import: 'default' },
)
const otherFiles = import.meta.glob<Messages>(['../../locales/*/*.json', '!../../locales/en-US/*.json'], {
  import: 'default',
})

const englishParts: Record<string, Messages> = { ...englishShell }
const mergeEnglish = (): Messages => mergeCatalogs(sortAreaFiles(Object.keys(englishParts)).map((p) => englishParts[p]))

const catalogs: Partial<Record<string, Messages>> = { 'en-US': mergeEnglish() }
const loading = new Map<string, Promise<void>>()
let moduleCatalogs: Promise<void> | null = null
/** English texts registered at run time (tests, late areas), kept over the module catalogs. */
const extraEnglish: Messages = {}

/** Bumped whenever a catalog arrives so translated texts re-render. */
const catalogVersion = shallowRef(0)

/** The current locale (reactive). */
export const locale: Ref<LocaleCode> = ref(DEFAULT_LOCALE)

/** Texts registered at run time per locale; a catalog that arrives later keeps them. */
const registered: Partial<Record<string, Messages>> = {}

/** Replaces or adds a locale's catalog (tests and late-loaded areas). */
export function registerMessages(code: string, messages: Messages, merge = true): void {
  if (code === DEFAULT_LOCALE) Object.assign(extraEnglish, messages)
  registered[code] = merge ? { ...(registered[code] ?? {}), ...messages } : { ...messages }
  catalogs[code] = merge ? { ...(catalogs[code] ?? {}), ...messages } : { ...messages }
  catalogVersion.value++
}

const localeFiles = (code: string, shellOnly: boolean): string[] =>
  sortAreaFiles(
    Object.keys(otherFiles).filter((p) => {
      const d = describe(p)
      return d.locale === code && (!shellOnly || SHELL_AREAS.includes(d.area))
    }),
  )

const fullyLoaded = new Set<string>()

export function loadLocaleMessages(code: LocaleCode): Promise<void> {
  if (catalogs[code] && code === DEFAULT_LOCALE) return Promise.resolve()
  const pending = loading.get(code)
  if (pending) return pending
  const job = Promise.all(localeFiles(code, false).map((p) => otherFiles[p]()))
    .then((parts) => {
      catalogs[code] = { ...mergeCatalogs(parts), ...(registered[code] ?? {}) }
      fullyLoaded.add(code)
      catalogVersion.value++
    })
    .catch((err: unknown) => {
      loading.delete(code)
      console.error(`[i18n] could not load the ${code} catalog`, err)
    })
  loading.set(code, job)
  return job
}

/**
 * The frame's and the signed-out screens' areas of a locale (a few KB, where the whole
 * catalog is some 250 KB): enough for the sign-in screen. The rest is fetched when a
 * signed-in page asks for the modules' texts (loadModuleCatalogs), so it does not compete
 * with the first screen for the network and the main thread.
 */
export function loadLocaleShell(code: LocaleCode): Promise<void> {
  if (code === DEFAULT_LOCALE || fullyLoaded.has(code) || loading.has(code)) return loadLocaleMessages(code)
  return Promise.all(localeFiles(code, true).map((p) => otherFiles[p]()))
    .then((parts) => {
      if (fullyLoaded.has(code)) return
      catalogs[code] = { ...(catalogs[code] ?? {}), ...mergeCatalogs(parts), ...(registered[code] ?? {}) }
      catalogVersion.value++
    })
    .catch(() => loadLocaleMessages(code))
}

/**
 * The modules' English areas (the fallback of every language) and the rest of the current
 * language's catalog; resolves once both are merged.
 */
export function loadModuleCatalogs(): Promise<void> {
  return Promise.all([loadEnglishModules(), loadLocaleMessages(locale.value)]).then(() => undefined)
}

function loadEnglishModules(): Promise<void> {
  moduleCatalogs ??= Promise.all(
    Object.entries(englishModules).map(async ([path, load]) => {
      englishParts[path] = await load()
    }),
  )
    .then(() => {
      catalogs[DEFAULT_LOCALE] = { ...mergeEnglish(), ...extraEnglish }
      catalogVersion.value++
    })
    .catch((err: unknown) => {
      moduleCatalogs = null
      console.error('[i18n] could not load the module catalogs', err)
    })
  return moduleCatalogs
}

const PLACEHOLDER = /\{\{\s*([\w.-]+)\s*\}\}/g

/** Fills {{ name }} placeholders; unknown names stay as written. */
export function fillPlaceholders(text: string, params?: MessageParams): string {
  if (!params) return text
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name] ?? '') : whole,
  )
}

function lookup(key: string): string | undefined {
  void catalogVersion.value // reactive dependency
  const own = catalogs[locale.value]?.[key]
  if (own !== undefined) return own
  return catalogs[DEFAULT_LOCALE]?.[key]
}

export function hasMessage(key: string): boolean {
  return lookup(key) !== undefined
}

export function trans(key: string, params?: MessageParams): string {
  return fillPlaceholders(lookup(key) ?? key, params)
}

const pluralRules = new Map<string, Intl.PluralRules>()
function pluralCategory(code: string, count: number): Intl.LDMLPluralRule {
  let rules = pluralRules.get(code)
  if (!rules) {
    rules = new Intl.PluralRules(code)
    pluralRules.set(code, rules)
  }
  return rules.select(count)
}

export function transCount(key: string, count: number, params?: MessageParams): string {
  const all = { ...(params ?? {}), count }
  const exact = `${key}.${pluralCategory(locale.value, count)}`
  const text = lookup(exact)
  if (text !== undefined) return fillPlaceholders(text, all)
  return trans(`${key}.other`, all)
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

/** Makes a locale current, stores it and sets <html lang>. Resolves once its catalog is loaded. */
export function setLocale(code: string): Promise<void> {
  return loadLocaleMessages(applyLocale(code))
}

function applyLocale(code: string): LocaleCode {
  const next = normalizeLocale(code) ?? DEFAULT_LOCALE
  locale.value = next
  storage()?.setItem(LOCALE_KEY, next)
  if (typeof document !== 'undefined') document.documentElement.setAttribute('lang', next)
  return next
}

/** Stored locale, else the browser's languages, else English. */
export function detectLocale(
  stored: string | null,
  nav: { language?: string; languages?: readonly string[] } | undefined,
): LocaleCode {
  if (isLocaleCode(stored)) return stored
  const candidates = [nav?.language, ...(nav?.languages ?? [])]
  for (const c of candidates) {
    const hit = normalizeLocale(c)
    if (hit) return hit
  }
  return DEFAULT_LOCALE
}

/** Picks the start locale; resolves once the frame's texts are in (the rest follows). */
export function initLocale(): Promise<void> {
  const nav = typeof navigator === 'undefined' ? undefined : navigator
  return loadLocaleShell(applyLocale(detectLocale(storage()?.getItem(LOCALE_KEY) ?? null, nav)))
}

/**
 * Applies the signed-in user's profile language, unless the user picked a
 * locale by hand since the profile language last changed.
 */
export function applyProfileLocale(language: string | null | undefined): void {
  const code = normalizeLocale(language)
  if (!code) return
  const store = storage()
  if (store?.getItem(LOCALE_USER_SOURCE_KEY) === code) return
  store?.setItem(LOCALE_USER_SOURCE_KEY, code)
  void setLocale(code)
}

export function clearProfileLocaleSource(): void {
  storage()?.removeItem(LOCALE_USER_SOURCE_KEY)
}

/** Same as clearProfileLocaleSource (called on sign-out). */
export const forgetProfileLocale = clearProfileLocaleSource

export function useMessages() {
  return { trans, transCount, locale, setLocale, availableLocales }
}

export function useScopedMessages(area: string) {
  const prefix = `${area}.`
  return {
    trans: (key: string, params?: MessageParams) => trans(prefix + key, params),
    transCount: (key: string, count: number, params?: MessageParams) => transCount(prefix + key, count, params),
    locale,
    setLocale,
    availableLocales,
  }
}

/** BCP 47 tag of the current locale for Intl formatters. */
export const currentLocale = computed(() => locale.value)
