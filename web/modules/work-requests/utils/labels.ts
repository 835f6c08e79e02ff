import { trans } from '@/core/i18n'
import { tradeKey } from './work-request-logic'

/** A trade's display name; names without one are shown as sent. */
export function tradeLabel(name: string): string {
  const key = tradeKey(name)
  return key ? trans(key) : name
}
