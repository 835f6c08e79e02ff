/** The browser's country (for form defaults), dialling codes and registration-number labels. */

export const TIME_ZONE_COUNTRY: Readonly<Record<string, string>> = {
  'Europe/Warsaw': 'PL',
  'Europe/Berlin': 'DE',
  'Europe/Busingen': 'DE',
  'Europe/Vienna': 'AT',
  'Europe/Zurich': 'CH',
  'Europe/Paris': 'FR',
  'Europe/Brussels': 'BE',
  'Europe/Amsterdam': 'NL',
  'Europe/Luxembourg': 'LU',
  'Europe/Monaco': 'MC',
  'Europe/Andorra': 'AD',
  'Europe/Madrid': 'ES',
  'Atlantic/Canary': 'ES',
  'Europe/Lisbon': 'PT',
  'Europe/Rome': 'IT',
  'Europe/Malta': 'MT',
  'Europe/London': 'GB',
  'Europe/Dublin': 'IE',
  'Europe/Prague': 'CZ',
  'Europe/Bratislava': 'SK',
  'Europe/Budapest': 'HU',
  'Europe/Zagreb': 'HR',
  'Europe/Ljubljana': 'SI',
  'Europe/Bucharest': 'RO',
  'Europe/Sofia': 'BG',
  'Europe/Athens': 'GR',
  'Europe/Copenhagen': 'DK',
  'Europe/Stockholm': 'SE',
  'Europe/Oslo': 'NO',
  'Europe/Helsinki': 'FI',
  'Europe/Tallinn': 'EE',
  'Europe/Riga': 'LV',
  'Europe/Vilnius': 'LT',
  'Europe/Kyiv': 'UA',
  'Europe/Kiev': 'UA',
  'Europe/Moscow': 'RU',
  'Europe/Istanbul': 'TR',
  'America/New_York': 'US',
  'America/Chicago': 'US',
  'America/Denver': 'US',
  'America/Los_Angeles': 'US',
  'America/Toronto': 'CA',
  'America/Vancouver': 'CA',
  'Asia/Kolkata': 'IN',
  'Australia/Sydney': 'AU',
}

export const DIALLING_CODES: Readonly<Record<string, string>> = {
  AD: '376',
  AT: '43',
  BE: '32',
  CA: '1',
  CH: '41',
  CZ: '420',
  DE: '49',
  DK: '45',
  ES: '34',
  FI: '358',
  FR: '33',
  GB: '44',
  GR: '30',
  HR: '385',
  HU: '36',
  IT: '39',
  LT: '370',
  LU: '352',
  MC: '377',
  MT: '356',
  NL: '31',
  NO: '47',
  PL: '48',
  PT: '351',
  RO: '40',
  RU: '7',
  SE: '46',
  SK: '421',
  UA: '380',
  US: '1',
}

function regionOf(tag: string): { base: string; region: string | null } {
  const parts = tag.replace('_', '-').split('-')
  const base = (parts[0] ?? '').toLowerCase()
  const region = parts.slice(1).find((p) => /^[A-Za-z]{2}$/.test(p))
  return { base, region: region ? region.toUpperCase() : null }
}

/**
 * Time zone first; else the region of the first browser language; else the region of a
 * later language with the same base language; else null.
 */
export function detectBrowserCountry(timeZone: string | undefined, languages: readonly string[]): string | null {
  if (timeZone && TIME_ZONE_COUNTRY[timeZone]) return TIME_ZONE_COUNTRY[timeZone]
  if (languages.length === 0) return null
  const first = regionOf(languages[0])
  if (first.region) return first.region
  for (const lang of languages.slice(1)) {
    const r = regionOf(lang)
    if (r.base === first.base && r.region) return r.region
  }
  return null
}

export function browserCountry(): string | null {
  let tz: string | undefined
  try {
    tz = Intl.DateTimeFormat().resolvedOptions().timeZone
  } catch {
    tz = undefined
  }
  const langs = typeof navigator !== 'undefined' ? (navigator.languages ?? [navigator.language]) : []
  return detectBrowserCountry(tz, langs.filter(Boolean))
}

export function diallingCodeFor(country: string | null | undefined): string {
  return (country && DIALLING_CODES[country.toUpperCase()]) || ''
}

const REGISTRATION: Readonly<Record<string, { labelKey: string; example: string }>> = {
  PL: { labelKey: 'common.forms.registration.label-pl', example: '524713585' },
  FR: { labelKey: 'common.forms.registration.label-fr', example: '123 456 789' },
  DE: { labelKey: 'common.forms.registration.label-de', example: 'HRB 12345' },
  NL: { labelKey: 'common.forms.registration.label-nl', example: '12345678' },
  IT: { labelKey: 'common.forms.registration.label-it', example: 'MI-1234567' },
}

/** Label key and placeholder example of the registration-number field for a country. */
export function registrationField(country: string | null | undefined): { labelKey: string; example: string } {
  return (
    REGISTRATION[(country ?? '').toUpperCase()] ?? {
      labelKey: 'common.forms.registration.label-other',
      example: '12345678',
    }
  )
}

/** The registry lookup serves Polish companies only; an empty country counts as Polish. */
export function registryLookupOffered(country: string | null | undefined): boolean {
  const c = (country ?? '').trim().toUpperCase()
  return c === '' || c === 'PL'
}
