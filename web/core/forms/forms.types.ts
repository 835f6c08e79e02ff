/** A company as the national register describes it. */
export interface RegistryCompany {
  name: string
  vat_id: string | null
  regon_id: string | null
  address: string | null
  postal_code: string | null
  city: string | null
  country: string | null
  activity_end_date: string | null
}

/** One answer row of the address lookup. */
export interface AddressSuggestion {
  display: string
  address?: string
  city?: string
  zip_code?: string
  country_code?: string
}

/** Fields of a company or person form that the registry and address lookups may fill. */
export interface CompanyFormPatch {
  name?: string
  vat_id?: string
  regon_id?: string
  address?: string
  city?: string
  zip_code?: string
  country?: string
}
