import type {
  OfferForm,
  UploadedFile,
  UploaderItem,
  OfferStatus,
  Urgency,
  WorkRequest,
  WorkRequestForm,
  WorkRequestOffer,
  WorkRequestView,
} from '../work-requests.types'

export const CURRENCIES = ['PLN', 'EUR', 'USD'] as const
export const URGENCIES: Urgency[] = ['low', 'medium', 'high', 'urgent']
export const BUDGET_TYPES = ['fixed', 'hourly', 'negotiable'] as const
export const EXECUTION_MODES = ['asap', 'flexible', 'specific_date'] as const
export const MAX_AMOUNT = 90_000_000
export const MAX_IMAGES = 10
export const IMAGE_ACCEPT = '.png,.jpg,.jpeg,.gif,.webp'
export const DOCUMENT_ACCEPT = '.pdf,.doc,.docx,.xls,.xlsx,.csv'

const EURO_COUNTRIES = new Set([
  'DE',
  'FR',
  'IT',
  'ES',
  'AT',
  'BE',
  'NL',
  'PT',
  'FI',
  'IE',
  'LU',
  'SK',
  'SI',
  'EE',
  'LV',
  'LT',
  'MT',
  'CY',
])

/** The default currency of a new request: EUR in the euro area, USD in the US, else PLN (GB included: GBP is not offered). */
export function defaultCurrencyFor(country: string | null | undefined): string {
  const code = (country ?? '').trim().toUpperCase()
  if (EURO_COUNTRIES.has(code)) return 'EUR'
  if (code === 'US') return 'USD'
  return 'PLN'
}

export const OFFER_STATUS_COLORS: Record<OfferStatus, string> = {
  pending: 'primary',
  accepted: 'primary',
  rejected: 'danger',
  canceled: 'danger',
  quote_created: 'success',
  order_created: 'success',
  request_rejected: 'danger',
}

export const URGENCY_COLORS: Record<Urgency, string> = {
  low: 'secondary',
  medium: 'info',
  high: 'warning',
  urgent: 'danger',
}

const TRADES = new Set(['carpentry', 'glazing', 'metalworking', 'stone-masonry'])
/** The catalog key of a trade's display name, or null when the name is shown as sent. */
export function tradeKey(name: string | null | undefined): string | null {
  return name && TRADES.has(name) ? `work-requests.trades.${name}` : null
}

/** Keeps the digits typed into the duration field ("7 dni" → "7"), at most six. */
export function durationDigits(text: string): string {
  return text.replace(/\D+/g, '').slice(0, 6)
}

/** The catalog key of a request's execution time; a specific date is shown as the date itself. */
export function executionKey(request: Pick<WorkRequest, 'execution_mode' | 'execution_deadline'>, compact = false) {
  if (request.execution_mode === 'asap') return 'work-requests.execution.asap'
  if (request.execution_mode === 'specific_date' && request.execution_deadline) return null
  return compact ? 'work-requests.execution.none-compact' : 'work-requests.execution.none'
}

export type BidderAction = 'make-offer' | 'decline' | 'edit-offer' | 'cancel-offer' | 'create-quote' | 'go-to-quotes'

export interface BidderRights {
  /** The viewer's company published the request. */
  own: boolean
  canCreate: boolean
  canEdit: boolean
  canCreateQuote: boolean
}

/**
 * What the bidder may do on one request: nothing on its own request; without an offer on
 * an active request, make an offer or decline; with an offer, what its state allows.
 * A `quote_created` offer may open the quote wizard again (the wizard may have been left
 * without saving), besides going to the quotes.
 */
export function bidderActions(view: Pick<WorkRequestView, 'work_request_data' | 'my_offer'>, rights: BidderRights) {
  const actions: BidderAction[] = []
  if (rights.own) return actions
  const offer = view.my_offer
  const active = view.work_request_data.is_active
  const quote = rights.canEdit && rights.canCreateQuote
  if (!offer) {
    if (active && rights.canCreate) actions.push('make-offer')
    if (active) actions.push('decline')
    return actions
  }
  if (offer.status === 'pending') {
    if (active && rights.canEdit) actions.push('edit-offer')
    actions.push('cancel-offer')
    if (active) actions.push('decline')
  }
  if (offer.status === 'accepted' && quote) actions.push('create-quote')
  if (offer.status === 'quote_created') {
    if (quote) actions.push('create-quote')
    actions.push('go-to-quotes')
  }
  return actions
}

export type PublisherAction = 'accept' | 'reject' | 'revert'

/** A pending offer may be accepted or rejected; an accepted one may be reverted. */
export function publisherActions(offer: Pick<WorkRequestOffer, 'status'>): PublisherAction[] {
  if (offer.status === 'pending') return ['accept', 'reject']
  if (offer.status === 'accepted') return ['revert']
  return []
}

export type OwnOfferAction = 'delete' | 'create-quote' | 'go-to-quotes'

export function ownOfferActions(offer: Pick<WorkRequestOffer, 'status'>): OwnOfferAction[] {
  if (offer.status === 'pending') return ['delete']
  if (offer.status === 'accepted') return ['create-quote']
  if (offer.status === 'quote_created') return ['create-quote', 'go-to-quotes']
  return []
}

export function emptyRequestForm(company?: {
  country?: string | null
  city?: string | null
  street?: string | null
  number?: string | null
  phone?: string | null
  phone_code?: string | null
  email?: string | null
}): WorkRequestForm {
  const country = (company?.country ?? 'PL').toUpperCase()
  return {
    title: '',
    company_type_id: null,
    short_description: '',
    description: '',
    additional_information: '',
    budget: '',
    budget_currency: defaultCurrencyFor(country),
    budget_type: 'fixed',
    urgency: 'medium',
    country,
    city: company?.city ?? '',
    district: '',
    address: [company?.street, company?.number].filter((p) => p && p.trim()).join(' '),
    phone: company?.phone ?? '',
    phone_code: company?.phone_code ?? '',
    email: company?.email ?? '',
    execution_mode: 'asap',
    execution_deadline: '',
    expiry_date: '',
    images: [],
    documents: [],
  }
}

/** A stored file as an entry of the uploader, so an edit keeps it. */
export function toUploaderItem(f: UploadedFile): UploaderItem {
  return {
    uuid: f.uuid,
    name: f.name,
    progress: 100,
    status: 'done',
    original_url: f.url,
    preview_url: f.url,
    size: f.size,
    extension: f.extension,
  }
}

/** Only finished uploads are sent, by their uuid. */
function uploaded(items: UploaderItem[]) {
  return items.filter((i) => i.status === 'done').map((i) => ({ uuid: i.uuid }))
}

export function requestToForm(r: WorkRequest): WorkRequestForm {
  return {
    title: r.title,
    company_type_id: r.company_type_id,
    short_description: r.short_description ?? '',
    description: r.description,
    additional_information: r.additional_information ?? '',
    budget: r.budget === null ? '' : String(r.budget),
    budget_currency: r.budget_currency,
    budget_type: r.budget_type,
    urgency: r.urgency,
    country: r.country,
    city: r.city,
    district: r.district,
    address: r.address ?? '',
    phone: r.phone ?? '',
    phone_code: r.phone_code ?? '',
    email: r.email ?? '',
    execution_mode: r.execution_mode,
    execution_deadline: r.execution_deadline ?? '',
    expiry_date: r.expiry_date,
    images: (r.images ?? []).map(toUploaderItem),
    documents: (r.documents ?? []).map(toUploaderItem),
  }
}

/** The body sent: texts trimmed, empty optional fields left out, the deadline only for a specific date. */
export function requestPayload(form: WorkRequestForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    title: form.title.trim(),
    company_type_id: form.company_type_id,
    description: form.description,
    budget_currency: form.budget_currency,
    budget_type: form.budget_type,
    urgency: form.urgency,
    country: form.country.trim().toUpperCase(),
    city: form.city.trim(),
    district: form.district.trim(),
    execution_mode: form.execution_mode,
    expiry_date: form.expiry_date,
    images: uploaded(form.images),
    documents: uploaded(form.documents),
  }
  const optional = ['short_description', 'additional_information', 'address', 'phone', 'phone_code', 'email'] as const
  for (const key of optional) {
    const v = form[key].trim()
    if (v) body[key] = v
  }
  const budget = form.budget.trim().replace(',', '.')
  if (budget) body.budget = Number.isFinite(Number(budget)) ? Number(budget) : budget
  if (form.execution_mode === 'specific_date' && form.execution_deadline) {
    body.execution_deadline = form.execution_deadline
  }
  return body
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/

/** Client checks of the request form: field → catalog key (the same texts as the server's codes). */
export function validateRequest(form: WorkRequestForm, plainDescriptionLength: number): Record<string, string> {
  const e: Record<string, string> = {}
  const title = form.title.trim()
  if (!title) e.title = 'title-is-required'
  else if (title.length > 255) e.title = 'title-exceeds-maximum-length'
  if (!form.company_type_id) e.company_type_id = 'company-type-id-is-required'
  if (plainDescriptionLength === 0) e.description = 'description-is-required'
  else if (plainDescriptionLength > 10000) e.description = 'description-exceeds-maximum-length'
  if (form.short_description.trim().length > 500) e.short_description = 'short-description-exceeds-maximum-length'
  if (form.additional_information.trim().length > 10000)
    e.additional_information = 'additional-information-exceeds-maximum-length'
  const budget = form.budget.trim().replace(',', '.')
  if (budget) {
    const n = Number(budget)
    if (!Number.isFinite(n)) e.budget = 'budget-must-be-numeric'
    else if (n < 0) e.budget = 'budget-must-be-positive'
    else if (n > MAX_AMOUNT) e.budget = 'budget-exceeds-maximum-value'
  }
  const country = form.country.trim()
  if (!country) e.country = 'country-is-required'
  else if (country.length !== 2) e.country = 'country-invalid-value'
  if (!form.city.trim()) e.city = 'city-is-required'
  if (!form.district.trim()) e.district = 'district-is-required'
  if (form.address.trim().length > 500) e.address = 'address-exceeds-maximum-length'
  if (form.email.trim() && !EMAIL.test(form.email.trim())) e.email = 'email-invalid-format'
  if (form.execution_mode === 'specific_date' && !form.execution_deadline)
    e.execution_deadline = 'execution-deadline-is-required'
  if (!form.expiry_date) e.expiry_date = 'expiry-date-is-required'
  return e
}

export function offerFormFor(currency: string, offer?: WorkRequestOffer | null): OfferForm {
  return {
    price: offer?.price != null ? String(offer.price) : '0',
    price_currency: offer?.price_currency ?? currency ?? 'PLN',
    estimated_duration: offer?.estimated_duration != null ? String(offer.estimated_duration) : '',
    available_from: offer?.available_from ?? '',
    note: offer?.note ?? '',
    private_note: offer?.private_note ?? '',
  }
}

/** The offer's fields as sent; an empty duration or date is left out. */
export function offerPayload(form: OfferForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    price: Number(form.price.trim().replace(',', '.')),
    price_currency: form.price_currency,
  }
  const duration = durationDigits(form.estimated_duration)
  if (duration) body.estimated_duration = Number(duration)
  if (form.available_from) body.available_from = form.available_from
  if (form.note.trim()) body.note = form.note.trim()
  if (form.private_note.trim()) body.private_note = form.private_note.trim()
  return body
}

/** Client checks of the offer dialog: field → catalog key. */
export function validateOffer(form: OfferForm): Record<string, string> {
  const e: Record<string, string> = {}
  const raw = form.price.trim().replace(',', '.')
  const price = Number(raw)
  if (raw === '' || !Number.isFinite(price)) e.price = 'price-numeric'
  else if (price < 0) e.price = 'price-min'
  else if (price > MAX_AMOUNT) e.price = 'price-max'
  if (!/^[A-Z]{3}$/.test(form.price_currency)) e.price_currency = 'currency-length'
  if (form.estimated_duration && !/^\d+$/.test(form.estimated_duration)) e.estimated_duration = 'duration-days'
  else if (form.estimated_duration.length > 6) e.estimated_duration = 'duration-max'
  if (form.note.length > 30000) e.note = 'limit'
  if (form.private_note.length > 30000) e.private_note = 'limit'
  return e
}
