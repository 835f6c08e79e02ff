export type QuoteStatus = 'draft' | 'pending' | 'sent' | 'rejected' | 'expired' | 'accepted' | 'canceled'
export type ContractState = 'none' | 'pending' | 'signed' | 'canceled'

export interface Conversion {
  converted_amount?: number | null
  target_currency?: string | null
  exchange_rate?: number | null
  rate_updated_at?: string | null
}

export interface QuoteSummary {
  id: number
  title: string
  reference_number: string | null
  current_version: number | null
  current_version_id: number | null
  current_version_sent_at: string | null
  version_count: number
  status: QuoteStatus
  customer_id: number | null
  customer_name: string | null
  customer_first_name: string | null
  customer_last_name: string | null
  customer_email: string | null
  customer_is_company: boolean
  customer_phone: string | null
  customer_phone_code: string | null
  net_total_price: number
  net_total_price_converted: Conversion | null
  currency: string
  user_currency: string | null
  validity_date: string | null
  created_at: string
  contract_state?: ContractState | null
  contract_count?: number
  contract_id?: number | null
}

export interface QuoteItem {
  name: string
  quantity: number | null
  unit: string | null
  price: number | null
  vat_rate: string | null
  discount_percent: number | null
  margin_percent: number | null
  unit_price?: number
  line_net?: number
  line_gross?: number
}

export interface SnapshotCustomer {
  customer_id?: number | null
  first_name?: string | null
  last_name?: string | null
  name?: string | null
  is_company?: boolean
  address?: string | null
  zip_code?: string | null
  city?: string | null
  vat_id?: string | null
  email?: string | null
  phone?: string | null
  phone_code?: string | null
  regon_id?: string | null
  country?: string | null
  vat_country_code?: string | null
}

export interface QuoteVersion {
  id: number
  quote_id: number
  company_quote_id: number
  version: number
  status: QuoteStatus
  title: string
  description: string
  additional_notes: string
  law_notes: string
  validity_date: string | null
  creation_date: string | null
  due_date: string | null
  currency: string
  payment_method: string | null
  show_logo: boolean | null
  contact_email: string | null
  snapshot_customer: SnapshotCustomer
  customer: SnapshotCustomer & { id?: number | null }
  customer_id: number | null
  items: QuoteItem[]
  totals: { net: number; vat: number; gross: number }
  vat_lines: { label: string; amount: number }[]
  amount_in_words: string | null
  images: { url: string; thumb_url: string; preview_url: string }[]
  net_total_price: number
  sent_at: string | null
  converted_to_order_id: number | null
  converted_to_order_number: string | null
  reference_number: string | null
  margin_percent: number | null
  client_budget: number | null
  client_budget_currency: string | null
  work_request_id: number | null
  work_request_offer_id: number | null
}

export interface Quote {
  id: number
  reference_number: string | null
  current_version: number | null
  customer: { id: number | null; email: string | null }
  quotations: QuoteVersion[]
  contracts: { id: number; contract_number: string; quote_version_id: number; status: string; is_archived: boolean }[]
  document_company: {
    name: string
    address: string | null
    vat_id: string | null
    phone: string | null
    email: string | null
    document_place: string | null
    city: string | null
    representative_name: string | null
  }
  document_logo: { url: string; show_by_default: boolean } | null
  /** Internal notes (rich text), never printed. */
  notes?: string | null
  files?: QuoteFile[]
}

export interface QuoteFile {
  id: number
  file_name: string
  size: number
  content_type: string
  is_image: boolean
  /** API path; read with the session, not as a plain link. */
  url: string
}

export interface StagePreset {
  id: number
  name: string
  is_default: boolean
  stages: {
    id: number
    name: string
    color: string | null
    kind: string | null
    is_cancelled: boolean
    sort_order: number
  }[]
}

export interface AssignableUser {
  id: number
  first_name: string
  last_name: string
}

export interface HandoffBody {
  quote_id: number
  quote_version_id: number
  stage_preset_id: number
  priority: string
  title?: string
  deadline?: string
  internal_notes?: string
  assignees?: { stage_id: number; user_id: number }[]
  measurement_scheduled_at?: string | null
}
