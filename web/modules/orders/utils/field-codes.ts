import { hasMessage, trans } from '@/core/i18n'

/**
 * The texts of server field codes for `useApiErrors`: code `amount-min` under the
 * prefix `orders.payments.validation.` is that key's text; a code without a text
 * shows as sent. Read at the moment an answer arrives, so the language is current.
 */
export function fieldCodeTexts(prefix: string): Record<string, string> {
  return new Proxy({} as Record<string, string>, {
    get: (_target, code) => {
      const key = `${prefix}${String(code)}`
      return hasMessage(key) ? trans(key) : undefined
    },
  })
}
