import { AxiosError, AxiosHeaders, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { buildListQuery, resolveApiBaseUrl, toApiError, useApiErrors, runTryCatch } from '@/core/api'
import { ApiClient, onRequest, onResponseError } from './api-client'
import { toast } from '@/core/toast'

function axiosError(code: string, message: string, response?: Partial<AxiosResponse>): AxiosError {
  const config = { headers: new AxiosHeaders() } as InternalAxiosRequestConfig
  return new AxiosError(message, code, config, {}, response as AxiosResponse | undefined)
}

describe('buildListQuery', () => {
  it.each([
    [
      { page: 2, limit: 25, sortBy: 'name', filters: { status: new Set(['a', 'b']) } },
      'page=2&limit=25&sort_by=name&sort_dir=asc&status=a%2Cb',
    ],
    [{ page: 0, limit: 10, sortBy: 'date', sortDir: 'desc' as const }, 'limit=10&sort_by=date&sort_dir=desc'],
    [{ page: 1, filters: { status: new Set<string>(), kind: ['x'] } }, 'page=1&kind=x'],
    [{ sortDir: 'desc' as const }, ''],
    [{ filters: new Map([['q', ['a b', 'ż']]]) }, 'q=a+b%2C%C5%BC'],
  ])('%o → %s', (query, expected) => {
    expect(buildListQuery(query)).toBe(expected)
  })
})

describe('toApiError', () => {
  it.each([
    ['network error', axiosError('ERR_NETWORK', 'Network Error'), { message: 'Network Error', status: 0 }],
    [
      'time-out',
      axiosError('ECONNABORTED', 'timeout of 100ms exceeded'),
      { message: 'timeout of 100ms exceeded', status: 0 },
    ],
    ['no message', axiosError('ERR_NETWORK', ''), { message: 'network-error', status: 0 }],
    [
      'body-less 502',
      axiosError('ERR_BAD_RESPONSE', 'Request failed with status code 502', { status: 502, data: '' }),
      { message: 'Request failed with status code 502', status: 502 },
    ],
    [
      'body with field errors',
      axiosError('ERR_BAD_REQUEST', 'Request failed', {
        status: 422,
        data: { message: 'validation-failed', errors: { email: ['required'] } },
      }),
      { message: 'validation-failed', errors: { email: ['required'] }, status: 422 },
    ],
    [
      '403 code',
      axiosError('ERR_BAD_REQUEST', 'x', { status: 403, data: { message: 'owner-only' } }),
      { message: 'owner-only', status: 403 },
    ],
    ['plain exception', new Error('boom'), { message: 'boom', status: 0 }],
  ])('%s', (_name, err, expected) => {
    expect(toApiError(err)).toEqual(expected)
  })
})

describe('resolveApiBaseUrl', () => {
  it.each([
    [{}, { protocol: 'http:', origin: 'http://127.0.0.1:8790' }, 'http://127.0.0.1:8790/api'],
    [
      { VITE_API_URL: 'https://api.example.com/api/' },
      { protocol: 'kelvane:', origin: 'kelvane://app' },
      'https://api.example.com/api',
    ],
    [
      { VITE_API_URL: '/api', VITE_DESKTOP_API_URL: 'http://127.0.0.1:9000/api' },
      { protocol: 'kelvane:', origin: 'kelvane://app' },
      'http://127.0.0.1:9000/api',
    ],
  ])('%o on %o', (env, loc, expected) => {
    expect(resolveApiBaseUrl(env, loc)).toBe(expected)
  })

  it('takes the address the desktop host was started with over every build setting', () => {
    const desktop = { protocol: 'kelvane:', origin: 'kelvane://app' }
    const startup = { apiUrl: 'http://127.0.0.1:8795/api/' }
    expect(resolveApiBaseUrl({ VITE_DESKTOP_API_URL: 'http://127.0.0.1:8790/api' }, desktop, startup)).toBe(
      'http://127.0.0.1:8795/api',
    )
    expect(resolveApiBaseUrl({ VITE_API_URL: 'https://api.example.com/api' }, desktop, startup)).toBe(
      'http://127.0.0.1:8795/api',
    )
  })
})

describe('interceptors', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    localStorage.clear()
  })

  it('reads the token and company on every request, and drops a removed token', () => {
    localStorage.setItem('id_token', 'old')
    localStorage.setItem('selectedCompanyId', '7')
    ApiClient.setHeader()
    localStorage.setItem('id_token', 'renewed')
    const first = onRequest({ headers: new AxiosHeaders() } as InternalAxiosRequestConfig)
    expect(first.headers.get('Authorization')).toBe('Bearer renewed')
    expect(first.headers.get('X-Company-Id')).toBe('7')
    localStorage.removeItem('id_token')
    const second = onRequest({
      headers: new AxiosHeaders({ Authorization: 'Bearer old' }),
    } as InternalAxiosRequestConfig)
    expect(second.headers.has('Authorization')).toBe(false)
  })

  it.each([
    ['no-module-permission', 1],
    ['owner-only', 1],
    ['something-else', 0],
  ])('403 %s shows the no-permission toast %i time(s) and still rejects', async (code, toasts) => {
    const spy = vi.spyOn(toast, 'error').mockImplementation(() => undefined)
    const err = axiosError('ERR_BAD_REQUEST', 'x', { status: 403, data: { message: code } })
    await expect(onResponseError(err)).rejects.toBe(err)
    expect(spy).toHaveBeenCalledTimes(toasts)
    if (toasts) expect(spy).toHaveBeenCalledWith('You do not have permission for this operation', 4000)
  })
})

describe('request helpers', () => {
  it('apiDelete without params sends no body', async () => {
    const spy = vi.spyOn(ApiClient.http, 'delete').mockResolvedValue({ data: { ok: true } })
    const { apiDelete } = await import('./helpers')
    await apiDelete('companies/orders/1')
    expect(spy).toHaveBeenCalledWith('companies/orders/1', undefined)
    await apiDelete('companies/orders/1', { reason: 'x' })
    expect(spy).toHaveBeenLastCalledWith('companies/orders/1', { data: { reason: 'x' } })
  })
})

describe('runTryCatch and useApiErrors', () => {
  it('never rethrows and runs the final callback last', async () => {
    const order: string[] = []
    const result = await runTryCatch({
      tryCallback: () => Promise.reject(new Error('x')),
      catchCallback: () => order.push('catch'),
      finalCallback: () => order.push('final'),
    })
    expect(result).toBeUndefined()
    expect(order).toEqual(['catch', 'final'])
    expect(await runTryCatch(() => 5)).toBe(5)
  })

  it('maps field codes through the page table and joins them', () => {
    const { serverErrors, parseApiErrors, hasFieldErrors, clearErrors } = useApiErrors({
      'email-taken': 'This e-mail is in use',
    })
    parseApiErrors({ message: 'validation', errors: { email: ['email-taken', 'too-long'], 'items.0.qty': 'min' } })
    expect(serverErrors.value).toEqual({ email: 'This e-mail is in use too-long', 'items.0.qty': 'min' })
    expect(hasFieldErrors.value).toBe(true)
    clearErrors()
    expect(hasFieldErrors.value).toBe(false)
  })
})
