// The quote wizard's pure logic: the draft and its defaults, the mapping of the
// calculation rows to quote items, the validation table, the step of a faulty field,
// the summary figures and the body each mode sends.
import { money, type Money } from '@/core/money'
import { isValidEmail } from '@/core/forms/email'
import type { QuoteItem, QuoteVersion } from '../quotes.types'

export type WizardMode = 'create' | 'edit' | 'correction' | 'clone'
export type WizardStep = 1 | 2 | 3

export const VAT_CODES = ['VAT_23', 'VAT_8', 'VAT_5', 'VAT_0']
export const TEXT_LIMITS = { description: 15000, additional_notes: 7500, law_notes: 7500 } as const

export interface DraftCustomer {
  customer_id: number | null
  name: string
  first_name: string
  last_name: string
  address: string
  zip_code: string
  city: string
  country: string
  vat_country_code: string
  vat_id: string
  regon_id: string
  phone: string
  phone_code: string
  email: string
  is_company: boolean
}

export interface QuotationDraft {
  customer: DraftCustomer
  title: string
  description: string
  additional_notes: string
  law_notes: string
  company_quote_id: number | null
  reference_number: string | null
  validity_date: string
  creation_date: string
  due_date: string
  currency: string
  items: QuoteItem[]
  images: { url: string }[]
  payment_method: string
  show_logo: boolean | null
  status: string
  work_request_id: number | null
  work_request_offer_id: number | null
  margin_percent: number | null
  client_budget: number | null
  client_budget_currency: string | null
}

export function today(now = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0')
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`
}

export function emptyCustomer(): DraftCustomer {
  return {
    customer_id: null,
    name: '',
    first_name: '',
    last_name: '',
    address: '',
    zip_code: '',
    city: '',
    country: '',
    vat_country_code: 'PL',
    vat_id: '',
    regon_id: '',
    phone: '',
    phone_code: '',
    email: '',
    is_company: false,
  }
}

export function defaultDraft(now = new Date()): QuotationDraft {
  const d = today(now)
  return {
    customer: emptyCustomer(),
    title: '',
    description: '',
    additional_notes: '',
    law_notes: '',
    company_quote_id: null,
    reference_number: null,
    validity_date: d,
    creation_date: d,
    due_date: d,
    currency: 'EUR',
    items: [
      {
        name: '',
        quantity: null,
        price: null,
        vat_rate: 'VAT_23',
        unit: null,
        discount_percent: null,
        margin_percent: null,
      },
    ],
    images: [],
    payment_method: 'bank-transfer',
    show_logo: null,
    status: 'sent',
    work_request_id: null,
    work_request_offer_id: null,
    margin_percent: null,
    client_budget: null,
    client_budget_currency: null,
  }
}

/** A calculation row as the editor hands it over. */
export interface EditorRow {
  name: string
  quantity: number | null
  unit_price: number | null
  vat_rate: string | null
  unit: string | null
  discount_percent: number | null
  margin_percent: number | null
}

const emptyNum = (v: number | null | undefined) => v === null || v === undefined || (v as unknown) === ''

/** Rows with a name and a quantity above 0 become quote items. */
export function itemsFromRows(rows: EditorRow[]): QuoteItem[] {
  return rows
    .filter((r) => r.name.trim() !== '' && (r.quantity ?? 0) > 0)
    .map((r) => ({
      name: r.name.trim(),
      quantity: emptyNum(r.quantity) ? 1 : r.quantity,
      price: emptyNum(r.unit_price) ? 0 : r.unit_price,
      vat_rate: r.vat_rate || 'VAT_23',
      unit: r.unit || null,
      discount_percent: emptyNum(r.discount_percent) ? null : r.discount_percent,
      margin_percent: emptyNum(r.margin_percent) ? null : r.margin_percent,
    }))
}

export function hasItemWithNameAndQuantity(rows: { name: string; quantity: number | null }[]): boolean {
  return rows.some((r) => r.name.trim() !== '' && (r.quantity ?? 0) > 0)
}

/** Characters of a rich text as its editor counts them: the visible text. */
export function textLength(html: string): number {
  return [...html.replace(/<[^>]*>/g, '').replace(/&[a-z#0-9]+;/gi, ' ')].length
}

/** The character limit a rich text of the draft is over, or null. */
export function limitExceeded(d: QuotationDraft, field: string): number | null {
  if (!(field in TEXT_LIMITS)) return null
  const limit = TEXT_LIMITS[field as keyof typeof TEXT_LIMITS]
  return textLength(d[field as keyof typeof TEXT_LIMITS]) > limit ? limit : null
}

/**
 * A registry company or an address suggestion written into the customer: the fields it
 * carries replace the typed ones; a new country brings its dialling code when none is set.
 */
export function applyCustomerPatch(
  c: DraftCustomer,
  patch: Partial<Pick<DraftCustomer, 'name' | 'vat_id' | 'regon_id' | 'address' | 'city' | 'zip_code' | 'country'>>,
  diallingCode: (country: string) => string,
): void {
  const before = c.country
  for (const [k, v] of Object.entries(patch) as [keyof typeof patch, string | undefined][])
    if (v !== undefined) c[k] = v
  if (patch.country && patch.country !== before && !c.phone_code) c.phone_code = diallingCode(patch.country)
}

export function textOverLimit(d: QuotationDraft): boolean {
  return (Object.keys(TEXT_LIMITS) as (keyof typeof TEXT_LIMITS)[]).some((k) => textLength(d[k]) > TEXT_LIMITS[k])
}

/** Field → message key; empty when the draft is valid. */
export function validateDraft(d: QuotationDraft): Record<string, string> {
  const e: Record<string, string> = {}
  const len = (s: string | null | undefined) => [...(s ?? '')].length
  const c = d.customer
  if (!c.customer_id && !c.email.trim() && !c.name.trim() && !c.first_name.trim() && !c.last_name.trim())
    e.customer = 'quotes.validation.customer-required'
  const limits: [keyof DraftCustomer, number, string][] = [
    ['name', 255, 'name-too-long'],
    ['first_name', 255, 'first-name-too-long'],
    ['last_name', 255, 'last-name-too-long'],
    ['address', 255, 'address-too-long'],
    ['city', 255, 'city-too-long'],
    ['zip_code', 20, 'zip-code-too-long'],
    ['country', 2, 'country-too-long'],
    ['vat_country_code', 2, 'vat-country-code-too-long'],
    ['vat_id', 50, 'vat-id-too-long'],
    ['regon_id', 50, 'regon-id-too-long'],
    ['phone', 20, 'phone-too-long'],
    ['phone_code', 3, 'phone-code-too-long'],
    ['email', 255, 'email-too-long'],
  ]
  for (const [field, max, key] of limits)
    if (len(c[field] as string) > max) e[`customer.${field}`] = `quotes.validation.${key}`
  if (c.email.trim() && !e['customer.email'] && !isValidEmail(c.email.trim()))
    e['customer.email'] = 'quotes.validation.email-invalid'
  if (len(d.title) > 255) e.title = 'quotes.validation.title-too-long'
  if (len(d.description) > 50000) e.description = 'quotes.validation.description-too-long'
  if (len(d.additional_notes) > 25000) e.additional_notes = 'quotes.validation.additional-notes-too-long'
  if (len(d.law_notes) > 25000) e.law_notes = 'quotes.validation.law-notes-too-long'
  if (d.due_date && d.creation_date && d.due_date.slice(0, 10) < d.creation_date.slice(0, 10))
    e.due_date = 'quotes.validation.due-before-creation'
  if (len(d.currency) !== 3) e.currency = 'quotes.validation.currency-invalid'
  if (len(d.payment_method) > 255) e.payment_method = 'quotes.validation.payment-method-too-long'
  if (d.margin_percent !== null) {
    if (d.margin_percent < 0) e.margin_percent = 'quotes.validation.margin-negative'
    else if (d.margin_percent > 999999.99) e.margin_percent = 'quotes.validation.margin-too-large'
  }
  if (d.items.length > 500) e.items = 'quotes.validation.items-too-many'
  d.items.forEach((it, i) => {
    const p = `items.${i}.`
    if (!it.name.trim()) e[p + 'name'] = 'quotes.validation.item-name-required'
    else if (len(it.name) > 255) e[p + 'name'] = 'quotes.validation.item-name-too-long'
    const q = it.quantity ?? 0
    if (q < 0) e[p + 'quantity'] = 'quotes.validation.item-quantity-negative'
    else if (q > 999999999) e[p + 'quantity'] = 'quotes.validation.item-quantity-too-large'
    const pr = it.price ?? 0
    if (pr < 0) e[p + 'price'] = 'quotes.validation.item-price-negative'
    else if (pr > 99999999.99) e[p + 'price'] = 'quotes.validation.item-price-too-large'
    if (!VAT_CODES.includes(it.vat_rate ?? '')) e[p + 'vat_rate'] = 'quotes.validation.item-vat-invalid'
    const dsc = it.discount_percent ?? 0
    if (dsc < 0) e[p + 'discount_percent'] = 'quotes.validation.item-discount-negative'
    else if (dsc > 100) e[p + 'discount_percent'] = 'quotes.validation.item-discount-too-large'
    const m = it.margin_percent ?? 0
    if (m < 0) e[p + 'margin_percent'] = 'quotes.validation.item-margin-negative'
    else if (m > 100) e[p + 'margin_percent'] = 'quotes.validation.item-margin-too-large'
  })
  return e
}

const STEP_ONE = ['title', 'items', 'client_budget', 'client_budget_currency', 'margin_percent']

/** Step that holds a field: the calculation for the title, items, budget and margin, else the data step. */
export function stepOfField(field: string): WizardStep {
  return STEP_ONE.some((f) => field === f || field.startsWith(f + '.')) ? 1 : 2
}

/** Step of the first faulty field (in the order the errors were found). */
export function firstErrorStep(errors: Record<string, unknown>): WizardStep | null {
  const fields = Object.keys(errors)
  if (fields.length === 0) return null
  return stepOfField(fields[0])
}

export interface SummaryLine {
  unit: Money
  adjusted: Money
  net: Money
  gross: Money
}

/** adjusted = price × (1 + margin/100) × (1 − discount/100); rates are fractions (0.23). */
export function summaryLine(item: QuoteItem, rateOf: (code: string) => Money): SummaryLine {
  const adjusted = money(item.price ?? 0)
    .times(money(1).plus(money(item.margin_percent ?? 0).div(100)))
    .times(money(1).minus(money(item.discount_percent ?? 0).div(100)))
  const q = money(item.quantity ?? 0)
  const rate = item.vat_rate ? rateOf(item.vat_rate) : money(0)
  return {
    unit: money(item.price ?? 0),
    adjusted,
    net: adjusted.times(q),
    gross: adjusted.times(q).times(money(1).plus(rate)),
  }
}

export function summaryTotals(items: QuoteItem[], rateOf: (code: string) => Money) {
  let net = money(0)
  let vat = money(0)
  let gross = money(0)
  for (const it of items) {
    const line = summaryLine(it, rateOf)
    net = net.plus(line.net)
    if (it.price !== null && it.vat_rate) {
      const rate = rateOf(it.vat_rate)
      vat = vat.plus(line.net.times(rate))
      gross = gross.plus(line.net.times(money(1).plus(rate)))
    }
  }
  return { net, vat, gross }
}

function customerPart(c: DraftCustomer) {
  if (c.customer_id) return { customer_id: c.customer_id }
  const { customer_id: _unused, ...rest } = c
  void _unused
  return rest
}

/**
 * The body of POST companies/quotes/versions/create. Edit names the version it
 * overwrites; a correction names only the quote; every clone starts a new quote
 * without the original's number or work-request links.
 */
export function quotationBody(
  d: QuotationDraft,
  mode: WizardMode,
  versionId: number | null,
  cloneCustomerChanged: boolean,
): Record<string, unknown> {
  if (mode === 'clone' && cloneCustomerChanged) {
    return {
      customer: customerPart(d.customer),
      title: d.title,
      description: d.description,
      additional_notes: d.additional_notes,
      law_notes: d.law_notes,
      reference_number: null,
      validity_date: d.validity_date,
      creation_date: d.creation_date,
      due_date: d.due_date,
      currency: d.currency,
      items: d.items,
      images: d.images ?? [],
      payment_method: d.payment_method,
      show_logo: d.show_logo,
      margin_percent: d.margin_percent ?? null,
      client_budget: d.client_budget ?? null,
      client_budget_currency: d.client_budget_currency ?? null,
      company_quote_id: null,
      work_request_id: null,
      work_request_offer_id: null,
    }
  }
  const { status: _status, ...rest } = d
  void _status
  const body: Record<string, unknown> = { ...rest, customer: customerPart(d.customer) }
  if (mode === 'clone') {
    body.company_quote_id = null
    body.reference_number = null
    body.work_request_id = null
    body.work_request_offer_id = null
  }
  if (mode === 'edit' || mode === 'correction') body.quote_id = d.company_quote_id
  if (mode === 'edit') body.quote_version_id = versionId
  return body
}

/** The draft of a loaded version (customer merged field by field, images default empty). */
export function draftFromVersion(v: QuoteVersion, base: QuotationDraft): QuotationDraft {
  const c = { ...base.customer }
  const snap = v.snapshot_customer ?? {}
  for (const k of Object.keys(c) as (keyof DraftCustomer)[]) {
    const value = (snap as Record<string, unknown>)[k]
    if (value !== undefined && value !== null) (c as Record<string, unknown>)[k] = value
  }
  c.customer_id = v.customer?.id ?? v.customer?.customer_id ?? v.customer_id ?? null
  c.is_company = !!snap.is_company
  return {
    ...base,
    customer: c,
    title: v.title ?? '',
    description: v.description ?? '',
    additional_notes: v.additional_notes ?? '',
    law_notes: v.law_notes ?? '',
    company_quote_id: v.company_quote_id ?? v.quote_id,
    reference_number: v.reference_number,
    validity_date: v.validity_date ?? base.validity_date,
    creation_date: v.creation_date ?? base.creation_date,
    due_date: v.due_date ?? base.due_date,
    currency: v.currency,
    items: v.items.map((i) => ({ ...i })),
    images: (v.images ?? []).map((i) => ({ url: i.url })),
    payment_method: v.payment_method ?? 'bank-transfer',
    show_logo: v.show_logo,
    work_request_id: v.work_request_id,
    work_request_offer_id: v.work_request_offer_id,
    margin_percent: v.margin_percent,
    client_budget: v.client_budget,
    client_budget_currency: v.client_budget_currency,
  }
}
