import { describe, expect, it } from 'vitest';
import { classifyRegistryNumber, isValidNip, isValidRegon14, isValidRegon9 } from './registry-numbers';
import { detectBrowserCountry, diallingCodeFor, registrationField, registryLookupOffered } from './country';
import { customerDisplayName, emptyCustomerForm, formFromCustomer, formToBody, validateCustomerForm } from './customer-form';
import { customerServerMessages } from './server-codes';
import type { Customer } from '../customers.types';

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
    expect(isValidNip(d)).toBe(nip);
    expect(isValidRegon9(d)).toBe(r9);
    expect(isValidRegon14(d)).toBe(r14);
  });

  it('classifies on digits only, NIP before REGON', () => {
    expect(classifyRegistryNumber('PL 526-025-02-74')).toEqual({ kind: 'nip', digits: '5260250274' });
    expect(classifyRegistryNumber('524 713 585')).toEqual({ kind: 'regon', digits: '524713585' });
    expect(classifyRegistryNumber('5260250275')).toBeNull();
    // A check digit of 10 never passes NIP.
    expect(isValidNip('0000000010')).toBe(false);
  });
});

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
    expect(detectBrowserCountry(tz, langs)).toBe(expected);
  });

  it('gives codes and registration labels', () => {
    expect(diallingCodeFor('PL')).toBe('48');
    expect(diallingCodeFor('IN')).toBe('');
    expect(registrationField('DE')).toEqual({ labelKey: 'customers.registration.label-de', example: 'HRB 12345' });
    expect(registrationField('SE').example).toBe('12345678');
    expect([registryLookupOffered(''), registryLookupOffered('pl'), registryLookupOffered('DE')]).toEqual([true, true, false]);
  });
});

describe('customer form', () => {
  it('starts from the browser country', () => {
    const f = emptyCustomerForm('PL');
    expect([f.is_company, f.country, f.phone_code, f.name]).toEqual([0, 'PL', '48', '']);
    expect(emptyCustomerForm(null).phone_code).toBe('');
  });

  it('maps the form to the body: trimmed, empty as null, type as a number', () => {
    const f = emptyCustomerForm('pl');
    Object.assign(f, { is_company: 1, name: '  Kamieniarstwo  ', email: ' ', phone_code: '+48', first_name: 'Jan' });
    const body = formToBody(f);
    expect(body).toMatchObject({ is_company: 1, name: 'Kamieniarstwo', email: null, phone_code: '48', country: 'PL', first_name: 'Jan', vat_id: null });
    expect(Object.keys(body)).toHaveLength(13);
  });

  it('round-trips a stored customer', () => {
    const c = { id: 3, is_company: 0, first_name: 'Anna', last_name: null, name: null, email: 'a@b.pl', phone_code: '48', phone: '600100200', address: null, zip_code: null, city: 'Kraków', country: 'PL', vat_id: null, regon_id: null, notes: '<p>x</p>' } as Customer;
    const body = formToBody(formFromCustomer(c));
    expect(body).toMatchObject({ first_name: 'Anna', last_name: null, city: 'Kraków', is_company: 0 });
    expect(body).not.toHaveProperty('notes');
  });

  it('validates on submit', () => {
    const company = { ...emptyCustomerForm(), is_company: 1 as const };
    expect(validateCustomerForm(company)).toEqual({ name: 'customers.validation.company-name.required' });
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'Nowak' })).toEqual({});
    expect(validateCustomerForm(emptyCustomerForm())).toEqual({ first_name: 'customers.validation.name.required' });
    // Limits count characters: 255 Polish letters pass, 256 do not.
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'ż'.repeat(255) })).toEqual({});
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'ż'.repeat(256) }).last_name).toBe('customers.validation.last-name.too-long');
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'X', regon_id: '1'.repeat(51), email: 'nope' })).toEqual({
      regon_id: 'customers.validation.company-id.too-long',
      email: 'customers.validation.email.invalid',
    });
  });

  it('shows display names', () => {
    expect(customerDisplayName({ is_company: 1, name: 'Granit', first_name: 'Jan', last_name: 'Nowak' })).toBe('Granit');
    expect(customerDisplayName({ is_company: 0, name: null, first_name: 'Jan', last_name: 'Nowak' })).toBe('Jan Nowak');
    expect(customerDisplayName({ is_company: 0, name: null, first_name: null, last_name: 'Nowak' })).toBe('Nowak');
  });

  it('maps server codes to messages', () => {
    const map = customerServerMessages((k, p) => (p ? `${k}|${JSON.stringify(p)}` : k));
    expect(map['customer-regon-id-exceeds-maximum-length']).toBe('customers.validation.company-id.too-long');
    expect(map['customer-address-exceeds-maximum-length']).toBe('customers.validation.address.too-long');
    expect(map['customer-email-must-be-a-string']).toBe('customers.validation.invalid-value|{"field":"customers.fields.email"}');
  });
});
