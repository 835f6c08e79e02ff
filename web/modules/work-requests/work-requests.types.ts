export type Urgency = 'low' | 'medium' | 'high' | 'urgent'
export type BudgetType = 'fixed' | 'hourly' | 'negotiable'
export type ExecutionMode = 'asap' | 'flexible' | 'specific_date'
export type RequestStatus = 'open' | 'closed'
export type OfferStatus =
  'pending' | 'accepted' | 'rejected' | 'canceled' | 'quote_created' | 'order_created' | 'request_rejected'

/** A picture or document attached to a request, as stored. */
export interface UploadedFile {
  uuid: string
  name: string
  extension?: string
  size?: number
  url: string
}

/** An entry of the shared uploader (its v-model). */
export interface UploaderItem {
  uuid: string
  name: string
  progress: number
  status: 'uploading' | 'done' | 'error'
  error?: string
  preview_url?: string
  original_url?: string
  size?: number
  extension?: string
}

export interface WorkRequest {
  id: number
  title: string
  company_type_id: number
  company_type: string
  short_description: string | null
  description: string
  additional_information: string | null
  budget: number | null
  budget_currency: string
  budget_type: BudgetType
  urgency: Urgency
  country: string
  city: string
  district: string
  address: string | null
  phone: string | null
  phone_code: string | null
  email: string | null
  execution_mode: ExecutionMode
  execution_deadline: string | null
  expiry_date: string
  images: UploadedFile[]
  documents: UploadedFile[]
  status: RequestStatus
  is_active: boolean
  company: { id: number; name: string; city: string | null; country: string | null }
  offers_count?: number
  pending_offers_count?: number
  created_at: string
}

export interface WorkRequestOffer {
  id: number
  work_request_id: number
  price: number | null
  price_currency: string | null
  note: string | null
  private_note?: string | null
  estimated_duration: number | null
  available_from: string | null
  status: OfferStatus
  created_at: string
  work_request_title: string
  work_request_expiry_date: string
  work_request_execution_deadline: string | null
  work_request_is_active: boolean
  company: { id: number; name: string; city?: string | null }
}

export interface WorkRequestView {
  work_request_data: WorkRequest
  my_offer: WorkRequestOffer | null
  navigation: { next_work_request_id: number | null; previous_work_request_id: number | null }
  work_requests_meta: { total_work_requests: number; current_work_request_number: number | null }
}

export interface WorkRequestsDashboard {
  total_requests: number
  active_requests: number
  total_offers_received: number
  accepted_offers: number
}

export interface CompanyType {
  id: number
  name: string
}

/** The request form as edited; texts untrimmed, numbers as typed. */
export interface WorkRequestForm {
  title: string
  company_type_id: number | null
  short_description: string
  description: string
  additional_information: string
  budget: string
  budget_currency: string
  budget_type: BudgetType
  urgency: Urgency
  country: string
  city: string
  district: string
  address: string
  phone: string
  phone_code: string
  email: string
  execution_mode: ExecutionMode
  execution_deadline: string
  expiry_date: string
  images: UploaderItem[]
  documents: UploaderItem[]
}

export interface OfferForm {
  price: string
  price_currency: string
  estimated_duration: string
  available_from: string
  note: string
  private_note: string
}
