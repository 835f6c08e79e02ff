import { computed, ref } from 'vue';
import { useRouter } from 'vue-router';
import { runTryCatch, useApiErrors } from '@/core/api';
import { trans } from '@/core/i18n';
import { toast } from '@/core/toast';
import type { CustomerBody, CustomerFormState } from '../customers.types';
import { emptyCustomerForm, formToBody, validateCustomerForm } from '../utils/customer-form';
import { customerServerMessages } from '../utils/server-codes';

/** State and submit flow shared by the creator and the editor. */
export function useCustomerForm(options: { save: (body: CustomerBody) => Promise<unknown>; successKey: string }) {
  const router = useRouter();
  const form = ref<CustomerFormState>(emptyCustomerForm());
  const clientErrors = ref<Record<string, string>>({});
  const saving = ref(false);
  const { serverErrors, parseApiErrors, clearErrors, hasFieldErrors } = useApiErrors(customerServerMessages(trans));

  const errors = computed<Record<string, string>>(() => ({ ...serverErrors.value, ...clientErrors.value }));

  function resetValidation() {
    clientErrors.value = {};
    clearErrors();
  }

  async function submit() {
    if (saving.value) return; // a second submit while one runs is ignored
    clearErrors();
    const found = validateCustomerForm(form.value);
    clientErrors.value = Object.fromEntries(Object.entries(found).map(([f, key]) => [f, trans(key as string)]));
    if (Object.keys(found).length > 0) return;
    saving.value = true;
    await runTryCatch({
      tryCallback: async () => {
        await options.save(formToBody(form.value));
        toast.success(trans(options.successKey), 3000);
        await router.push({ name: 'customers-page' });
      },
      catchCallback: (err) => {
        parseApiErrors(err);
        if (!hasFieldErrors.value) toast.error(trans('customers.toast.save-failed'), 3000);
      },
      finalCallback: () => {
        saving.value = false;
      },
    });
  }

  return { form, errors, saving, submit, resetValidation };
}
