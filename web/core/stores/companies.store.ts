import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiGet } from '@/core/api'
import { type Company, SELECTED_COMPANY_KEY } from '@/core/auth/auth.types'

function readStoredCompanyId(): string | null {
  try {
    return localStorage.getItem(SELECTED_COMPANY_KEY)
  } catch {
    return null
  }
}

export const useCompaniesStore = defineStore('companies', () => {
  const companies = ref<Company[]>([])
  const selectedCompany = ref<Company | null>(null)
  const isLoadingCompanies = ref(true)
  let pending: Promise<void> | null = null
  // Bumped on reset so that an answer for the previous user is dropped.
  let generation = 0

  const hasCompanies = computed(() => companies.value.length > 0)
  const selectedCompanyId = computed<number | null>(() => selectedCompany.value?.id ?? null)

  function setSelectedCompany(company: Company | null): void {
    // Stored first: watchers of the selection send requests that must already
    // carry the new company header.
    if (company) localStorage.setItem(SELECTED_COMPANY_KEY, String(company.id))
    else localStorage.removeItem(SELECTED_COMPANY_KEY)
    selectedCompany.value = company
  }

  function initCompanies(): Promise<void> {
    if (pending) return pending
    const started = generation
    pending = (async () => {
      try {
        const answer = await apiGet<Company[] | { companies?: Company[]; results?: Company[] }>('companies')
        if (started !== generation) return
        const list = Array.isArray(answer) ? answer : (answer.companies ?? answer.results ?? [])
        companies.value = list
        const stored = readStoredCompanyId()
        const match = list.find((c) => String(c.id) === stored) ?? list[0] ?? null
        setSelectedCompany(match)
        isLoadingCompanies.value = false
      } catch (error) {
        console.error('Loading companies failed', error)
      } finally {
        pending = null
      }
    })()
    return pending
  }

  /** Forget the previous user's companies (the stored id is kept for the next sign-in). */
  function reset(): void {
    generation++
    pending = null
    companies.value = []
    selectedCompany.value = null
    isLoadingCompanies.value = true
  }

  return {
    companies,
    hasCompanies,
    selectedCompany,
    selectedCompanyId,
    isLoadingCompanies,
    initCompanies,
    setSelectedCompany,
    reset,
  }
})
