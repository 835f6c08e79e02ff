import { ApiClient } from './api-client'
import { toApiError } from './api-error'

async function body<T>(request: () => Promise<{ data: T }>): Promise<T> {
  try {
    return (await request()).data
  } catch (err) {
    throw toApiError(err)
  }
}

/** GET; `query` is an encoded query string (see buildListQuery). */
export function apiGet<T = unknown>(url: string, query?: string): Promise<T> {
  return body(() => ApiClient.get<T>(query ? `${url}?${query}` : url))
}

/** POST; `onProgress` gets the fraction sent (0 to 1) when the total size is known. */
export function apiPost<T = unknown>(
  url: string,
  params?: unknown,
  onProgress?: (fraction: number) => void,
  timeout?: number,
): Promise<T> {
  const progress = onProgress
    ? (e: { loaded: number; total?: number }) => {
        if (e.total) onProgress(Math.min(1, e.loaded / e.total))
      }
    : undefined
  return body(() => ApiClient.post<T>(url, params, progress, timeout))
}

export function apiPatch<T = unknown>(url: string, params?: unknown): Promise<T> {
  return body(() => ApiClient.update<T>(url, params))
}

export function apiPut<T = unknown>(url: string, params?: unknown): Promise<T> {
  return body(() => ApiClient.put<T>(url, params))
}

export function apiDelete<T = unknown>(url: string, params?: unknown): Promise<T> {
  return body(() => ApiClient.delete<T>(url, params))
}
