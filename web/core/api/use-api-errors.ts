import { computed, ref } from 'vue'
import type { ApiError } from './api-error'
import { serverMessage } from './server-messages'

/**
 * Field errors from an ApiError, several messages of one field joined by a space.
 * Each code is shown as the module's text: pass the area (`useApiErrors('customers')`
 * reads `customers.server-validation.<code>`) or a code → text table; unknown codes
 * are shown as sent.
 */
export function useApiErrors(source: string | Record<string, string> = {}) {
  const serverErrors = ref<Record<string, string>>({})
  const textOf = (code: string): string =>
    typeof source === 'string' ? (serverMessage(source, code) ?? code) : (source[code] ?? code)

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
      const text = list.map(textOf).join(' ')
      if (text) next[field] = text
    }
    serverErrors.value = next
  }

  const hasFieldErrors = computed(() => Object.keys(serverErrors.value).length > 0)

  return { serverErrors, parseApiErrors, clearErrors, hasFieldErrors }
}
