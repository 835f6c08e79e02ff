/** Rows of a list answer sent as `results`, `data` or a bare array. */
export function rowsOf<T>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[]
  if (answer && typeof answer === 'object') {
    const a = answer as { results?: unknown; data?: unknown }
    if (Array.isArray(a.results)) return a.results as T[]
    if (Array.isArray(a.data)) return a.data as T[]
  }
  return []
}
