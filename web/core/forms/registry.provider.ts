import { apiGet, rowsOf } from '@/core/api'
import type { AddressSuggestion, RegistryCompany } from './forms.types'
import type { RegistryNumber } from './registry-numbers'
import type { AddressQueryParams } from './use-address-autocomplete'

/** The national company register and the address service, both behind the back end. */
export const registryProvider = {
  company: (n: RegistryNumber) =>
    apiGet<RegistryCompany>('registry/company', new URLSearchParams({ [n.kind]: n.digits }).toString()),
  addresses: async (p: AddressQueryParams) => {
    const params = new URLSearchParams({ query: p.query })
    if (p.country) params.set('country', p.country)
    if (p.language) params.set('language', p.language)
    return rowsOf<AddressSuggestion>(await apiGet<unknown>('address/autocomplete', params.toString()))
  },
}
