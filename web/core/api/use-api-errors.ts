import { computed, ref } from 'vue'
import type { ApiError } from './api-error'

/** Field errors from an ApiError, each code replaced by the page's own text when it has one. */
export function useApiErrors(messages: Record<string, string> = {}) {
  const serverErrors = ref<Record<string, string>>({})

  function clearErrors() {
    serverErrors.value = {}
  }

  function parseApiErrors(error: unknown) {
    clearErrors()
    const errors = (error as ApiError | null)?.errors
    if (!errors || typeof errors !== 'object') return
    const next: Record<string, string> = {}
    for (const [field, raw] of Object.entries(errors)) {
      const list = (Array.isArray(raw) ? raw : [raw]).map((m) => String(m))
      const text = list.map((m) => messages[m] ?? m).join(' ')
      if (text) next[field] = text
    }
    serverErrors.value = next
  }

  const hasFieldErrors = computed(() => Object.keys(serverErrors.value).length > 0)

  return { serverErrors, parseApiErrors, clearErrors, hasFieldErrors }
}
