export interface AuthUser {
  id?: number
  first_name?: string | null
  last_name?: string | null
  email?: string | null
  login?: string | null
  avatar_url?: string | null
  must_change_password?: boolean
  is_platform_operator?: boolean
  language?: string | null
  theme?: 'light' | 'dark' | 'system' | null
  [field: string]: unknown
}

export interface SignInAnswer {
  user: AuthUser
  api_token: string
  company_id?: number | null
}

export interface Company {
  id: number
  slug?: string
  name: string
  login_code?: string | null
  street?: string | null
  number?: string | null
  postal_code?: string | null
  city?: string | null
  state?: string | null
  country?: string | null
  vat_country_code?: string | null
  vat_id?: string | null
}

export const TOKEN_KEY = 'id_token'
export const SELECTED_COMPANY_KEY = 'selectedCompanyId'
export const LOGIN_METHOD_KEY = 'auth_login_method'
export const COMPANY_CODE_KEY = 'auth_company_code'
