import axios, {
  type AxiosError,
  type AxiosInstance,
  type AxiosProgressEvent,
  type AxiosRequestConfig,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios'
import type { App } from 'vue'
import type { Router } from 'vue-router'
import { reportNetworkError, reportResponse } from '@/core/connection/monitor'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import { getApiBaseUrl } from './base-url'

export const TOKEN_KEY = 'id_token'
export const COMPANY_KEY = 'selectedCompanyId'
export const NO_PERMISSION_TOAST_MS = 4000

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

/** The bearer header for the token stored right now (empty when signed out). */
export function bearerHeader(): string | null {
  const token = readStorage(TOKEN_KEY)
  return token ? `Bearer ${token}` : null
}

/** axios reports a transport failure without a response; time-outs and cancellations are not outages. */
export function isNetworkFailure(err: AxiosError): boolean {
  if (err.response) return false
  if (axios.isCancel(err)) return false
  return err.code !== 'ECONNABORTED' && err.code !== 'ETIMEDOUT' && err.code !== 'ERR_CANCELED'
}

let router: Router | null = null

export function onRequest(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  // The token is read on every request so a renewed or removed token applies at once.
  const auth = bearerHeader()
  if (auth) config.headers.set('Authorization', auth)
  else config.headers.delete('Authorization')
  const companyId = readStorage(COMPANY_KEY)
  if (companyId) config.headers.set('X-Company-Id', companyId)
  return config
}

export function onResponse(response: AxiosResponse): AxiosResponse {
  reportResponse()
  return response
}

export function onResponseError(error: AxiosError): Promise<never> {
  if (error.response) reportResponse()
  else if (isNetworkFailure(error)) reportNetworkError()

  if (error.response?.status === 403) {
    const code = (error.response.data as { message?: unknown } | undefined)?.message
    if (code === 'password-change-required') {
      if (router && router.currentRoute.value.name !== 'password-change-required') {
        void router.push({ name: 'password-change-required' }).catch(() => undefined)
      }
    } else if (code === 'no-module-permission' || code === 'owner-only') {
      toast.error(trans('common.errors.no-permission'), NO_PERMISSION_TOAST_MS)
    }
  }
  return Promise.reject(error)
}

function createHttp(): AxiosInstance {
  const http = axios.create({ baseURL: getApiBaseUrl() + '/' })
  http.defaults.headers.common.Accept = 'application/json'
  http.interceptors.request.use(onRequest)
  http.interceptors.response.use(onResponse, onResponseError)
  return http
}

/** The client's one HTTP client. Paths are relative to the API base URL, without a leading slash. */
export class ApiClient {
  static http: AxiosInstance = createHttp()

  static init(app: App): void {
    ApiClient.http.defaults.baseURL = getApiBaseUrl() + '/'
    app.config.globalProperties.$http = ApiClient.http
    app.provide('http', ApiClient.http)
    router = (app.config.globalProperties.$router as Router | undefined) ?? router
  }

  /** Lets the client navigate on a forced password change when the router is installed later. */
  static useRouter(r: Router): void {
    router = r
  }

  static setHeader(): void {
    const auth = bearerHeader()
    if (auth) ApiClient.http.defaults.headers.common.Authorization = auth
    else delete ApiClient.http.defaults.headers.common.Authorization
    ApiClient.http.defaults.headers.common.Accept = 'application/json'
  }

  static query<T = unknown>(url: string, options?: AxiosRequestConfig): Promise<AxiosResponse<T>> {
    return ApiClient.http.get<T>(url, options)
  }

  static get<T = unknown>(url: string, slug?: string | number): Promise<AxiosResponse<T>> {
    return ApiClient.http.get<T>(slug === undefined || slug === '' ? url : `${url}/${slug}`)
  }

  static post<T = unknown>(
    url: string,
    body?: unknown,
    onUploadProgress?: (e: AxiosProgressEvent) => void,
    timeout?: number,
  ): Promise<AxiosResponse<T>> {
    if (!onUploadProgress && !timeout) return ApiClient.http.post<T>(url, body)
    const options: AxiosRequestConfig = {}
    if (onUploadProgress) options.onUploadProgress = onUploadProgress
    if (timeout) options.timeout = timeout
    return ApiClient.http.post<T>(url, body, options)
  }

  static update<T = unknown>(url: string, body?: unknown): Promise<AxiosResponse<T>> {
    return ApiClient.http.patch<T>(url, body)
  }

  static put<T = unknown>(url: string, body?: unknown): Promise<AxiosResponse<T>> {
    return ApiClient.http.put<T>(url, body)
  }

  static delete<T = unknown>(url: string, body?: unknown): Promise<AxiosResponse<T>> {
    return ApiClient.http.delete<T>(url, body === undefined ? undefined : { data: body })
  }
}

export default ApiClient
