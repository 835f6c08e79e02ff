import { watch } from 'vue'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { leaveChannelsByPrefix } from './channel-registry'

let installed = false

/** When the selected company changes, the previous company's channels are left. */
export function installCompanyChannelWatch(): void {
  if (installed) return
  installed = true
  const companies = useCompaniesStore()
  watch(
    () => companies.selectedCompanyId,
    (id, previous) => {
      if (previous != null && id !== previous) leaveChannelsByPrefix(`company.${previous}.`)
    },
    { flush: 'sync' },
  )
}
