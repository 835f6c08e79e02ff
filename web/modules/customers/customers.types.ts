export type CustomerType = 0 | 1

export interface Customer {
  id: number
  is_company: CustomerType
  first_name: string | null
  last_name: string | null
  name: string | null
  email: string | null
  phone_code: string | null
  phone: string | null
  address: string | null
  zip_code: string | null
  city: string | null
  country: string | null
  vat_id: string | null
  regon_id: string | null
  notes: string | null
  created_at?: string
  updated_at?: string
}

export interface CustomerUsage {
  quotes_count: number
  orders_count: number
  total: number
}

/** Text fields of the create/edit form; empty strings stand for "no value". */
export interface CustomerFormState {
  is_company: CustomerType
  first_name: string
  last_name: string
  name: string
  email: string
  phone_code: string
  phone: string
  address: string
  zip_code: string
  city: string
  country: string
  vat_id: string
  regon_id: string
}

export type CustomerBody = { is_company: CustomerType } & {
  [K in Exclude<keyof CustomerFormState, 'is_company'>]: string | null
}

/** Fields the registry lookup and address suggestions may fill in the form. */
export type { CompanyFormPatch as CustomerFormPatch } from '@/core/forms/forms.types'
