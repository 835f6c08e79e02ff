import { isAxiosError } from 'axios'

/**
 * A failed call: the back end's error body (`message`, often a kebab-case code,
 * and `errors`, field → messages), or, without a usable body, the transport's
 * message and the HTTP status (0 when nothing answered).
 */
export interface ApiError {
  message: string
  errors?: Record<string, string[] | string>
  status?: number
  [key: string]: unknown
}

export interface PagedResult<T> {
  results: T[]
  total_pages: number
  total_results: number
  current_page: number
}

export function emptyPagedResult<T>(): PagedResult<T> {
  return { results: [], total_pages: 0, total_results: 0, current_page: 1 }
}

export function isApiError(v: unknown): v is ApiError {
  return typeof v === 'object' && v !== null && typeof (v as { message?: unknown }).message === 'string'
}

function isBody(data: unknown): data is Record<string, unknown> {
  return (
    typeof data === 'object' &&
    data !== null &&
    !Array.isArray(data) &&
    !(data instanceof Blob) &&
    Object.keys(data).length > 0
  )
}

export function toApiError(err: unknown): ApiError {
  if (isAxiosError(err)) {
    const res = err.response
    if (res && isBody(res.data)) {
      const body = res.data as ApiError
      // Keep the body as sent; add the status so pages can tell 404 from 422.
      return typeof body.status === 'number'
        ? body
        : { ...body, message: typeof body.message === 'string' ? body.message : err.message, status: res.status }
    }
    return { message: err.message || 'network-error', status: res?.status ?? 0 }
  }
  if (err instanceof Error) return { message: err.message || 'network-error', status: 0 }
  if (isApiError(err)) return err
  const message = ''
  return { message: message || 'network-error', status: 0 }
}

/** The first message of a field, or all of them joined by a space. */
export function fieldMessages(error: ApiError, field: string): string {
  const v = error.errors?.[field]
  if (!v) return ''
  return Array.isArray(v) ? v.join(' ') : String(v)
}
