import { describe, expect, it } from 'vitest'
import { classifyRegistryNumber, isValidNip, isValidRegon14, isValidRegon9 } from './registry-numbers'
import { detectBrowserCountry, diallingCodeFor, registrationField, registryLookupOffered } from './country'

describe('registry numbers', () => {
  it.each([
    ['5260250274', true, false, false],
    ['1234563218', true, false, false],
    ['5260250275', false, false, false],
    ['524713585', false, true, false],
    ['123456785', false, true, false],
    ['12345678512347', false, false, true],
    ['12345678512348', false, false, false],
  ])('%s: nip %s, regon9 %s, regon14 %s', (d, nip, r9, r14) => {
    expect(isValidNip(d)).toBe(nip)
    expect(isValidRegon9(d)).toBe(r9)
    expect(isValidRegon14(d)).toBe(r14)
  })

  it('classifies on digits only, NIP before REGON', () => {
    expect(classifyRegistryNumber('PL 526-025-02-74')).toEqual({ kind: 'nip', digits: '5260250274' })
    expect(classifyRegistryNumber('524 713 585')).toEqual({ kind: 'regon', digits: '524713585' })
    expect(classifyRegistryNumber('5260250275')).toBeNull()
    // A check digit of 10 never passes NIP.
    expect(isValidNip('0000000010')).toBe(false)
  })
})

describe('browser country and dialling codes', () => {
  it.each([
    ['Europe/Warsaw', ['en-US'], 'PL'],
    ['Europe/Zurich', [], 'CH'],
    ['America/Toronto', ['fr'], 'CA'],
    ['Asia/Kolkata', [], 'IN'],
    ['Etc/UTC', ['de-AT', 'de'], 'AT'],
    ['Etc/UTC', ['de', 'en-GB', 'de-CH'], 'CH'],
    ['Etc/UTC', ['de', 'en-GB'], null],
    [undefined, [], null],
  ] as const)('%s %j → %s', (tz, langs, expected) => {
    expect(detectBrowserCountry(tz, langs)).toBe(expected)
  })

  it('gives codes and registration labels', () => {
    expect(diallingCodeFor('PL')).toBe('48')
    expect(diallingCodeFor('IN')).toBe('')
    expect(registrationField('DE')).toEqual({ labelKey: 'common.forms.registration.label-de', example: 'HRB 12345' })
    expect(registrationField('SE').example).toBe('12345678')
    expect([registryLookupOffered(''), registryLookupOffered('pl'), registryLookupOffered('DE')]).toEqual([
      true,
      true,
      false,
    ])
  })
})
