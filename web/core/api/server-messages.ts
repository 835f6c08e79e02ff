import { hasMessage, trans } from '@/core/i18n'

/**
 * The one place server codes become texts: a module keeps the text of each code
 * it knows under `<area>.server-validation.<code>` in its catalogs.
 */
export function serverMessageKey(area: string, code: string): string {
  return `${area}.server-validation.${code}`
}

/** The module's text for a server code, or null when its catalog has none. */
export function serverMessage(area: string, code: string | null | undefined): string | null {
  if (!code) return null
  const key = serverMessageKey(area, code)
  return hasMessage(key) ? trans(key) : null
}
