import { getCurrentInstance, onBeforeUnmount, ref } from 'vue'
import type { AddressSuggestion } from './forms.types'

export const ADDRESS_DELAY_MS = 350
export const ADDRESS_MIN_CHARS = 3

export interface AddressQueryParams {
  query: string
  country?: string
  language?: string
}

export type AddressFetcher = (params: AddressQueryParams) => Promise<AddressSuggestion[]>

/** Address suggestions 350 ms after the last keystroke; only the newest answer is used. */
export function useAddressAutocomplete(fetcher: AddressFetcher) {
  const suggestions = ref<AddressSuggestion[]>([])
  const loading = ref(false)
  let timer: ReturnType<typeof setTimeout> | null = null
  let sequence = 0

  function clearTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function onInput(text: string, country?: string | null, language?: string | null) {
    clearTimer()
    const query = text.trim()
    if (query.length < ADDRESS_MIN_CHARS) {
      sequence++
      suggestions.value = []
      loading.value = false
      return
    }
    const params: AddressQueryParams = { query }
    if (country) params.country = country
    if (language) params.language = language
    timer = setTimeout(async () => {
      timer = null
      const mine = ++sequence
      loading.value = true
      try {
        const rows = await fetcher(params)
        if (mine === sequence) suggestions.value = Array.isArray(rows) ? rows : []
      } catch {
        if (mine === sequence) suggestions.value = []
      } finally {
        if (mine === sequence) loading.value = false
      }
    }, ADDRESS_DELAY_MS)
  }

  function clear() {
    clearTimer()
    sequence++
    suggestions.value = []
    loading.value = false
  }

  if (getCurrentInstance()) onBeforeUnmount(clear)

  return { suggestions, loading, onInput, clear }
}
