import { trans, hasMessage } from '@/core/i18n'

/** Field errors of a 422 answer as catalog keys of the inventory area (unknown codes keep the code). */
export function serverFieldErrors(error: unknown): Record<string, string> {
  const fields = (error as { errors?: Record<string, string[]> })?.errors ?? {}
  const out: Record<string, string> = {}
  for (const [field, codes] of Object.entries(fields)) {
    const code = codes?.[0]
    if (!code) continue
    const key = `inventory.server-validation.${code}`
    out[field] = hasMessage(key) ? key : code
  }
  return out
}

export function serverMessageText(error: unknown, fallbackKey: string): string {
  const message = (error as { message?: string })?.message
  const key = message ? `inventory.server-validation.${message}` : ''
  return key && hasMessage(key) ? trans(key) : trans(fallbackKey)
}
