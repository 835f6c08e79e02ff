import type { CompanyFormPatch, RegistryCompany } from './forms.types'

/** Form fields a registry company fills; the typed text stays when it has no VAT number. */
export function registryCompanyToPatch(c: RegistryCompany, typed: string): CompanyFormPatch {
  const patch: CompanyFormPatch = { vat_id: c.vat_id || typed }
  if (c.name) patch.name = c.name
  if (c.regon_id) patch.regon_id = c.regon_id
  if (c.address) patch.address = c.address
  if (c.city) patch.city = c.city
  if (c.postal_code) patch.zip_code = c.postal_code
  if (c.country) patch.country = c.country
  return patch
}

/** "address, postal code city" */
export function registryAddressLine(c: RegistryCompany): string {
  const place = [c.postal_code, c.city].filter(Boolean).join(' ')
  return [c.address, place].filter(Boolean).join(', ')
}
