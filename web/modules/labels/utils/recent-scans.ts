export const RECENT_SCANS_KEY = 'label_recent_scans'
export const RECENT_SCANS_MAX = 10

/** The stored codes, tolerating anything else found under the key. */
export function readRecentScans(key = RECENT_SCANS_KEY): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '[]')
    return Array.isArray(parsed)
      ? parsed.filter((c): c is string => typeof c === 'string').slice(0, RECENT_SCANS_MAX)
      : []
  } catch {
    return []
  }
}

/** Puts `code` first, without repeats, at most 10, and stores the list. */
export function rememberScan(code: string, key = RECENT_SCANS_KEY): string[] {
  const next = [code, ...readRecentScans(key).filter((c) => c !== code)].slice(0, RECENT_SCANS_MAX)
  try {
    localStorage.setItem(key, JSON.stringify(next))
  } catch {
    // Private mode: the list lives for this page only.
  }
  return next
}
