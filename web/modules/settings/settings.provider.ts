// Calls of the application settings page.
import { ApiClient, apiDelete, apiGet, apiPatch, apiPost, toApiError } from '@/core/api'
import type { UserSettings } from './utils/app-settings.utils'

export interface CompanySettings {
  default_currency?: string | null
  advance_required_percent?: number | null
  logo_light_url?: string | null
  logo_dark_url?: string | null
  documents_show_logo?: boolean
  [field: string]: unknown
}

export const settingsProvider = {
  getUserSettings: () => apiGet<Partial<UserSettings>>('user/settings'),
  saveUserSettings: (settings: UserSettings) => apiPatch<Partial<UserSettings>>('user/settings', settings),
  /** The account's language alone (a two-letter code), as the profile page changes it. */
  saveLanguage: (language: string) => apiPatch<Partial<UserSettings>>('user/settings', { language }),
  getCompanySettings: () => apiGet<CompanySettings>('companies/settings'),
  saveCompanyCurrency: (default_currency: string) =>
    apiPatch<{ default_currency: string }>('companies/settings/currency', { default_currency }),
  /** The company logo on documents (PNG or JPEG), as multipart. */
  uploadLogo: (variant: 'light' | 'dark', file: File) => {
    const fd = new FormData()
    fd.append('variant', variant)
    fd.append('file', file)
    return apiPost<CompanySettings>('companies/settings/logo', fd)
  },
  removeLogo: (variant: 'light' | 'dark') => apiDelete<CompanySettings>(`companies/settings/logo/${variant}`),
  /** A logo as a blob (it is served to members only). */
  logoBlob: (url: string) =>
    ApiClient.http.get<Blob>(url, { responseType: 'blob' }).then(
      (r) => r.data,
      (err: unknown) => Promise.reject(toApiError(err)),
    ),
  saveDocumentsShowLogo: (documents_show_logo: boolean) =>
    apiPatch<CompanySettings>('companies/settings/documents', { documents_show_logo }),
  saveAdvance: (advance_required_percent: number | null) =>
    apiPatch<{ advance_required_percent: number | null }>('companies/settings/sales', { advance_required_percent }),
}
