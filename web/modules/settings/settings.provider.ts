// Calls of the application settings page.
import { apiGet, apiPatch } from '@/core/api'
import type { UserSettings } from './utils/app-settings.utils'

export interface CompanySettings {
  default_currency?: string | null
  advance_required_percent?: number | null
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
  saveAdvance: (advance_required_percent: number | null) =>
    apiPatch<{ advance_required_percent: number | null }>('companies/settings/sales', { advance_required_percent }),
}
