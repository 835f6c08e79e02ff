import { ref } from 'vue'
import { useLatest } from '@/core/composables/use-latest'
import type { Customer } from '../customers.types'

export type QuickSearch = (text: string) => Promise<Customer[]>

/** On blur of the e-mail field: warns when a customer already has this address. Never blocks saving. */
export function useDuplicateEmailHint(search: QuickSearch) {
  const duplicate = ref(false)
  const latest = useLatest()

  async function check(email: string, ignoreId?: number) {
    const text = email.trim()
    const isLatest = latest.begin()
    if (text.length < 3) {
      duplicate.value = false
      return
    }
    try {
      const rows = await search(text)
      const needle = text.toLowerCase()
      if (isLatest())
        duplicate.value = rows.some((c) => c.id !== ignoreId && (c.email ?? '').trim().toLowerCase() === needle)
    } catch {
      if (isLatest()) duplicate.value = false
    }
  }

  return { duplicate, check }
}
