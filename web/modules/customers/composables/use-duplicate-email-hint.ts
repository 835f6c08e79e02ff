import { ref } from 'vue';
import type { Customer } from '../customers.types';

export type QuickSearch = (text: string) => Promise<Customer[]>;

/** On blur of the e-mail field: warns when a customer already has this address. Never blocks saving. */
export function useDuplicateEmailHint(search: QuickSearch) {
  const duplicate = ref(false);
  let sequence = 0;

  async function check(email: string, ignoreId?: number) {
    const text = email.trim();
    const mine = ++sequence;
    if (text.length < 3) {
      duplicate.value = false;
      return;
    }
    try {
      const rows = await search(text);
      if (mine !== sequence) return;
      const needle = text.toLowerCase();
      duplicate.value = rows.some((c) => c.id !== ignoreId && (c.email ?? '').trim().toLowerCase() === needle);
    } catch {
      if (mine === sequence) duplicate.value = false;
    }
  }

  return { duplicate, check };
}
