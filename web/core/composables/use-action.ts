import { ref } from 'vue'
import { toApiError, type ApiError } from '@/core/api'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'

export interface ActionOptions<R> {
  /** Message key (or a function giving the text) of the success toast. */
  success?: string | ((result: R) => string)
  /**
   * Message key of the failure toast, or a function that handles the error and
   * returns the text to show, or null to show nothing (e.g. field errors shown instead).
   */
  failure?: string | ((error: ApiError) => string | null)
  /** Toast time in ms (3000 unless said otherwise). */
  toastMs?: number
}

/**
 * An action behind a button: a busy flag, a second press while it runs is
 * refused, and the outcome is told with a toast. `run` resolves to true when
 * the action succeeded.
 */
export function useAction<A extends unknown[], R>(action: (...args: A) => Promise<R>, options: ActionOptions<R> = {}) {
  const busy = ref(false)
  const ms = options.toastMs ?? 3000

  async function run(...args: A): Promise<boolean> {
    if (busy.value) return false
    busy.value = true
    try {
      const result = await action(...args)
      const { success } = options
      if (success) toast.success(typeof success === 'function' ? success(result) : trans(success), ms)
      return true
    } catch (err) {
      const { failure } = options
      const text = typeof failure === 'function' ? failure(toApiError(err)) : failure ? trans(failure) : null
      if (text) toast.error(text, ms)
      if (!failure) console.error(err)
      return false
    } finally {
      busy.value = false
    }
  }

  return { busy, run }
}
