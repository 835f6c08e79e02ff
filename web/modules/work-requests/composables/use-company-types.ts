import { onMounted, ref } from 'vue'
import type { CompanyType } from '../work-requests.types'
import { workRequestsProvider } from '../work-requests.provider'

/** The trades a request may name, loaded once per page. */
export function useCompanyTypes() {
  const types = ref<CompanyType[]>([])
  onMounted(async () => {
    try {
      types.value = await workRequestsProvider.companyTypes()
    } catch {
      types.value = []
    }
  })
  return types
}
