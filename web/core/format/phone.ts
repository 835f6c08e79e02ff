import { parsePhoneNumberFromString, type CountryCode } from 'libphonenumber-js/min'

/** "+48 601 234 567"; unparsable numbers as "+48 601"; an empty number as a single blank. */
export function formatPhoneNumber(
  callingCode: string | number | null | undefined,
  number: string | null | undefined,
  country: string = 'PL',
): string {
  if (!number) return ' '
  if (callingCode === null || callingCode === undefined || callingCode === '') return number
  const code = String(callingCode).replace(/^\+/, '')
  const parsed = parsePhoneNumberFromString(`+${code}${number}`, country as CountryCode)
  return parsed ? parsed.formatInternational() : `+${code} ${number}`
}

export function buildPhoneUrl(
  callingCode: string | number | null | undefined,
  number: string | null | undefined,
): string {
  return `tel:+${String(callingCode ?? '').replace(/^\+/, '')}${number ?? ''}`
}
