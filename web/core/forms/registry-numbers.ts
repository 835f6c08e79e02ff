/** Polish NIP (10 digits) and REGON (9 or 14 digits) check digits. */

export type RegistryNumberKind = 'nip' | 'regon'

export interface RegistryNumber {
  kind: RegistryNumberKind
  digits: string
}

export function digitsOnly(input: string): string {
  return input.replace(/\D+/g, '')
}

function weightedSum(digits: string, weights: readonly number[]): number {
  return weights.reduce((sum, w, i) => sum + w * Number(digits[i]), 0)
}

export function isValidNip(digits: string): boolean {
  if (!/^\d{10}$/.test(digits)) return false
  const check = weightedSum(digits, [6, 5, 7, 2, 3, 4, 5, 6, 7]) % 11
  return check !== 10 && check === Number(digits[9])
}

export function isValidRegon9(digits: string): boolean {
  if (!/^\d{9}$/.test(digits)) return false
  return (weightedSum(digits, [8, 9, 2, 3, 4, 5, 6, 7]) % 11) % 10 === Number(digits[8])
}

export function isValidRegon14(digits: string): boolean {
  if (!/^\d{14}$/.test(digits)) return false
  const weights = [2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8]
  return (weightedSum(digits, weights) % 11) % 10 === Number(digits[13])
}

/** A valid NIP first, then a valid REGON; null when no checksum passes. */
export function classifyRegistryNumber(input: string): RegistryNumber | null {
  const digits = digitsOnly(input)
  if (isValidNip(digits)) return { kind: 'nip', digits }
  if (isValidRegon9(digits) || isValidRegon14(digits)) return { kind: 'regon', digits }
  return null
}
