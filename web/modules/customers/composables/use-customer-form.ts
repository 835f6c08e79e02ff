import { computed, ref } from 'vue'
import { useRouter } from 'vue-router'
import { useApiErrors } from '@/core/api'
import { useAction } from '@/core/composables/use-action'
import { trans } from '@/core/i18n'
import type { CustomerBody, CustomerFormState } from '../customers.types'
import { emptyCustomerForm, formToBody, validateCustomerForm } from '../utils/customer-form'

/** State and submit flow shared by the creator and the editor. */
export function useCustomerForm(options: { save: (body: CustomerBody) => Promise<unknown>; successKey: string }) {
  const router = useRouter()
  const form = ref<CustomerFormState>(emptyCustomerForm())
  const clientErrors = ref<Record<string, string>>({})
  const { serverErrors, parseApiErrors, clearErrors, hasFieldErrors } = useApiErrors('customers')
  const errors = computed<Record<string, string>>(() => ({ ...serverErrors.value, ...clientErrors.value }))

  const save = useAction(
    async () => {
      await options.save(formToBody(form.value))
      await router.push({ name: 'customers-page' })
    },
    {
      success: options.successKey,
      failure: (err) => {
        parseApiErrors(err)
        return hasFieldErrors.value ? null : trans('customers.toast.save-failed')
      },
    },
  )

  function resetValidation() {
    clientErrors.value = {}
    clearErrors()
  }

  async function submit() {
    if (save.busy.value) return // a second submit while one runs is ignored
    clearErrors()
    const found = validateCustomerForm(form.value)
    clientErrors.value = Object.fromEntries(Object.entries(found).map(([f, key]) => [f, trans(key as string)]))
    if (Object.keys(found).length === 0) await save.run()
  }

  return { form, errors, saving: save.busy, submit, resetValidation }
}
