import { describe, expect, it } from 'vitest'
import {
  customerDisplayName,
  emptyCustomerForm,
  formFromCustomer,
  formToBody,
  validateCustomerForm,
} from './customer-form'
import { useApiErrors } from '@/core/api'
import type { Customer } from '../customers.types'

describe('customer form', () => {
  it('starts from the browser country', () => {
    const f = emptyCustomerForm('PL')
    expect([f.is_company, f.country, f.phone_code, f.name]).toEqual([0, 'PL', '48', ''])
    expect(emptyCustomerForm(null).phone_code).toBe('')
  })

  it('maps the form to the body: trimmed, empty as null, type as a number', () => {
    const f = emptyCustomerForm('pl')
    Object.assign(f, { is_company: 1, name: '  Kamieniarstwo  ', email: ' ', phone_code: '+48', first_name: 'Jan' })
    const body = formToBody(f)
    expect(body).toMatchObject({
      is_company: 1,
      name: 'Kamieniarstwo',
      email: null,
      phone_code: '48',
      country: 'PL',
      first_name: 'Jan',
      vat_id: null,
    })
    expect(Object.keys(body)).toHaveLength(13)
  })

  it('round-trips a stored customer', () => {
    const c = {
      id: 3,
      is_company: 0,
      first_name: 'Anna',
      last_name: null,
      name: null,
      email: 'a@b.pl',
      phone_code: '48',
      phone: '600100200',
      address: null,
      zip_code: null,
      city: 'Kraków',
      country: 'PL',
      vat_id: null,
      regon_id: null,
      notes: '<p>x</p>',
    } as Customer
    const body = formToBody(formFromCustomer(c))
    expect(body).toMatchObject({ first_name: 'Anna', last_name: null, city: 'Kraków', is_company: 0 })
    expect(body).not.toHaveProperty('notes')
  })

  it('validates on submit', () => {
    const company = { ...emptyCustomerForm(), is_company: 1 as const }
    expect(validateCustomerForm(company)).toEqual({ name: 'customers.validation.company-name.required' })
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'Nowak' })).toEqual({})
    expect(validateCustomerForm(emptyCustomerForm())).toEqual({ first_name: 'customers.validation.name.required' })
    // Limits count characters: 255 Polish letters pass, 256 do not.
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'ż'.repeat(255) })).toEqual({})
    expect(validateCustomerForm({ ...emptyCustomerForm(), last_name: 'ż'.repeat(256) }).last_name).toBe(
      'customers.validation.last-name.too-long',
    )
    expect(
      validateCustomerForm({ ...emptyCustomerForm(), last_name: 'X', regon_id: '1'.repeat(51), email: 'nope' }),
    ).toEqual({
      regon_id: 'customers.validation.company-id.too-long',
      email: 'customers.validation.email.invalid',
    })
  })

  it('shows display names', () => {
    expect(customerDisplayName({ is_company: 1, name: 'Granit', first_name: 'Jan', last_name: 'Nowak' })).toBe('Granit')
    expect(customerDisplayName({ is_company: 0, name: null, first_name: 'Jan', last_name: 'Nowak' })).toBe('Jan Nowak')
    expect(customerDisplayName({ is_company: 0, name: null, first_name: null, last_name: 'Nowak' })).toBe('Nowak')
  })

  it('shows server codes as the texts of the customers catalog', () => {
    const { parseApiErrors, serverErrors } = useApiErrors('customers')
    parseApiErrors({
      message: 'validation-failed',
      errors: {
        regon_id: ['customer-regon-id-exceeds-maximum-length'],
        email: ['customer-email-must-be-a-string', 'customer-email-must-be-a-valid-email-address'],
        city: ['some-new-code'],
      },
    })
    expect(serverErrors.value).toEqual({
      regon_id: 'The registration number is too long',
      email: 'Invalid value in field: Email address Invalid email address',
      city: 'some-new-code',
    })
  })
})
