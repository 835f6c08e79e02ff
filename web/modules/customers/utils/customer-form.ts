import type { Customer, CustomerBody, CustomerFormPatch, CustomerFormState, CustomerType } from '../customers.types'
import { isValidEmail } from '@/core/forms/email'
import { diallingCodeFor } from '@/core/forms/country'

export const TEXT_FIELDS = [
  'first_name',
  'last_name',
  'name',
  'email',
  'phone_code',
  'phone',
  'address',
  'zip_code',
  'city',
  'country',
  'vat_id',
  'regon_id',
] as const
export type CustomerTextField = (typeof TEXT_FIELDS)[number]

export const FIELD_LIMITS: Readonly<Record<CustomerTextField, number>> = {
  first_name: 255,
  last_name: 255,
  name: 255,
  email: 255,
  phone_code: 3,
  phone: 20,
  address: 255,
  zip_code: 20,
  city: 255,
  country: 2,
  vat_id: 50,
  regon_id: 50,
}

export const NOTES_LIMIT = 15000

/** Characters as users count them (code points), not UTF-16 units. */
export function charLength(text: string): number {
  return [...text].length
}

export function emptyCustomerForm(country: string | null = null): CustomerFormState {
  return {
    is_company: 0,
    first_name: '',
    last_name: '',
    name: '',
    email: '',
    phone_code: diallingCodeFor(country),
    phone: '',
    address: '',
    zip_code: '',
    city: '',
    country: country ?? '',
    vat_id: '',
    regon_id: '',
  }
}

export function formFromCustomer(c: Customer): CustomerFormState {
  const form = emptyCustomerForm()
  form.is_company = Number(c.is_company) === 1 ? 1 : 0
  for (const f of TEXT_FIELDS) form[f] = c[f] ?? ''
  return form
}

/** Every form field, trimmed; empty text is sent as null. The type is sent as a number. */
export function formToBody(form: CustomerFormState): CustomerBody {
  const body = { is_company: (form.is_company === 1 ? 1 : 0) as CustomerType } as CustomerBody
  for (const f of TEXT_FIELDS) {
    const v = (form[f] ?? '').trim()
    body[f] = v === '' ? null : v
  }
  if (body.country) body.country = body.country.toUpperCase()
  if (body.phone_code) body.phone_code = body.phone_code.replace(/^\+/, '')
  return body
}

/** Field → message key of the first failing rule, checked on submit. */
export function validateCustomerForm(form: CustomerFormState): Partial<Record<CustomerTextField, string>> {
  const errors: Partial<Record<CustomerTextField, string>> = {}
  const t = (f: CustomerTextField) => (form[f] ?? '').trim()
  for (const f of TEXT_FIELDS) {
    if (charLength(t(f)) > FIELD_LIMITS[f]) errors[f] = tooLongKey(f)
  }
  if (form.is_company === 1 && t('name') === '' && !errors.name) {
    errors.name = 'customers.validation.company-name.required'
  }
  if (form.is_company === 0 && t('first_name') === '' && t('last_name') === '' && !errors.first_name) {
    errors.first_name = 'customers.validation.name.required'
  }
  if (t('email') !== '' && !errors.email && !isValidEmail(t('email'))) {
    errors.email = 'customers.validation.email.invalid'
  }
  return errors
}

export function tooLongKey(field: string): string {
  if (field === 'regon_id') return 'customers.validation.company-id.too-long'
  return `customers.validation.${field.replace(/_/g, '-')}.too-long`
}

/** A company shows its name; a person first and last name joined by a space. */
export function customerDisplayName(c: Pick<Customer, 'is_company' | 'name' | 'first_name' | 'last_name'>): string {
  if (Number(c.is_company) === 1) return c.name ?? ''
  return [c.first_name, c.last_name].filter((p) => p && p.trim() !== '').join(' ')
}

/** The contact person shown beneath a company's name, if any. */
export function contactPersonName(c: Pick<Customer, 'is_company' | 'first_name' | 'last_name'>): string {
  if (Number(c.is_company) !== 1) return ''
  return [c.first_name, c.last_name].filter((p) => p && p.trim() !== '').join(' ')
}

/** Applies what a lookup found to the form without touching other fields. */
export function applyPatch(form: CustomerFormState, patch: CustomerFormPatch): void {
  for (const [k, v] of Object.entries(patch) as [keyof CustomerFormPatch, string | undefined][]) {
    if (v !== undefined && v !== null) form[k] = v
  }
}
