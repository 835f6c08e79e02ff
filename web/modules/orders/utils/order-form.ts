// The creator's and editor's form: defaults, blank rows, the body sent on save, and the
// local draft of a new order (per selected company).
import { trans } from '@/core/i18n'
import { isNumeric } from './order-money'

export interface ItemRow {
  id?: number
  name: string
  description: string
  quantity: number | string | null
  unit: string
  unit_price: number | string | null
  vat_rate: string
  discount_percent: number | string | null
  inventory_item_id: number | null
}

export interface CostRow {
  id?: number
  name: string
  description: string
  amount: number | string | null
  vat_rate: string
}

export interface OrderCustomerInput {
  customer_id: number | null
  first_name: string
  last_name: string
  name: string
  email: string
  phone: string
  phone_code: string
  address: string
  city: string
  zip_code: string
  country: string
  vat_id: string
  regon_id: string
  is_company: boolean
}

export interface OrderForm {
  title: string
  customer_id: number | null
  customer: OrderCustomerInput
  stage_preset_id: number | null
  stage_id: number | null
  currency: string
  payment_method: string
  description: string
  internal_notes: string
  customer_notes: string
  start_date: string
  deadline: string
  priority: string
  discount_percent: number | string | null
  items: ItemRow[]
  additional_costs: CostRow[]
}

export function emptyCustomer(): OrderCustomerInput {
  return {
    customer_id: null,
    first_name: '',
    last_name: '',
    name: '',
    email: '',
    phone: '',
    phone_code: '',
    address: '',
    city: '',
    zip_code: '',
    country: '',
    vat_id: '',
    regon_id: '',
    is_company: false,
  }
}

export function emptyForm(): OrderForm {
  return {
    title: '',
    customer_id: null,
    customer: emptyCustomer(),
    stage_preset_id: null,
    stage_id: null,
    currency: 'PLN',
    payment_method: '',
    description: '',
    internal_notes: '',
    customer_notes: '',
    start_date: '',
    deadline: '',
    priority: 'normal',
    discount_percent: null,
    items: [],
    additional_costs: [],
  }
}

export function emptyItem(): ItemRow {
  return {
    name: '',
    description: '',
    quantity: null,
    unit: trans('orders.create.items.unit.default'),
    unit_price: null,
    vat_rate: 'VAT_23',
    discount_percent: null,
    inventory_item_id: null,
  }
}

export const emptyCost = (): CostRow => ({ name: '', description: '', amount: null, vat_rate: 'VAT_23' })

export const isBlankItem = (r: ItemRow) =>
  !r.name.trim() &&
  !r.description.trim() &&
  r.inventory_item_id === null &&
  !isNumeric(r.quantity) &&
  !isNumeric(r.unit_price)
export const isBlankCost = (r: CostRow) => !r.name.trim() && !r.description.trim() && !isNumeric(r.amount)

export const customerTyped = (c: OrderCustomerInput) =>
  [c.first_name, c.last_name, c.name, c.email, c.phone].some((v) => v.trim() !== '')

/**
 * The body of POST and PUT. The server keeps fields that are absent, so the editor
 * (`editing`) sends cleared fields as null instead of leaving them out; rows keep their ids.
 */
export function orderBody(form: OrderForm, editing: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = { title: form.title.trim() }
  if (form.customer_id) body.customer_id = form.customer_id
  const optional = [
    'stage_preset_id',
    'stage_id',
    'currency',
    'payment_method',
    'description',
    'internal_notes',
    'customer_notes',
    'priority',
    'start_date',
    'deadline',
  ] as const
  for (const key of optional) {
    const v = form[key]
    if (v !== null && v !== '') body[key] = v
    else if (editing && key !== 'stage_id' && key !== 'stage_preset_id') body[key] = null
  }
  if (form.discount_percent !== null && form.discount_percent !== '') body.discount_percent = form.discount_percent
  else if (editing) body.discount_percent = null
  body.items = form.items
    .filter((r) => !isBlankItem(r))
    .map((r) => {
      const row: Record<string, unknown> = {
        name: r.name.trim(),
        quantity: isNumeric(r.quantity) ? r.quantity : 0,
        unit_price: isNumeric(r.unit_price) ? r.unit_price : 0,
        vat_rate: r.vat_rate,
      }
      if (r.id) row.id = r.id
      if (r.description.trim()) row.description = r.description.trim()
      if (r.unit.trim()) row.unit = r.unit.trim()
      if (r.discount_percent !== null && r.discount_percent !== '') row.discount_percent = r.discount_percent
      if (r.inventory_item_id) row.inventory_item_id = r.inventory_item_id
      return row
    })
  body.additional_costs = form.additional_costs
    .filter((r) => !isBlankCost(r))
    .map((r) => {
      const row: Record<string, unknown> = {
        name: r.name.trim(),
        amount: isNumeric(r.amount) ? r.amount : 0,
        vat_rate: r.vat_rate,
      }
      if (r.id) row.id = r.id
      if (r.description.trim()) row.description = r.description.trim()
      return row
    })
  return body
}

/** The fields of a new customer sent with the order: only the filled ones. */
export function newCustomerBody(c: OrderCustomerInput): Record<string, unknown> {
  const out: Record<string, unknown> = { is_company: c.is_company }
  for (const [k, v] of Object.entries(c))
    if (k !== 'customer_id' && k !== 'is_company' && typeof v === 'string' && v.trim()) out[k] = v.trim()
  return out
}

// ---- Draft of a new order

export const draftKey = (companyId: string | null) => `order-draft:${companyId || 'brak'}`

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

/** Stores the form; false when the browser refuses. */
export function saveDraft(companyId: string | null, form: OrderForm): boolean {
  try {
    const s = storage()
    if (!s) return false
    s.setItem(draftKey(companyId), JSON.stringify(form))
    return true
  } catch {
    return false
  }
}

/** The stored draft merged over the defaults; a draft that does not parse is removed. */
export function restoreDraft(companyId: string | null): OrderForm | null {
  const s = storage()
  const raw = s?.getItem(draftKey(companyId))
  if (!raw) return null
  try {
    const parsed = JSON.parse(raw) as Partial<OrderForm>
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object')
    const base = emptyForm()
    return {
      ...base,
      ...parsed,
      customer: { ...base.customer, ...(parsed.customer ?? {}) },
      items: Array.isArray(parsed.items) ? parsed.items.map((r) => ({ ...emptyItem(), ...r })) : [],
      additional_costs: Array.isArray(parsed.additional_costs)
        ? parsed.additional_costs.map((r) => ({ ...emptyCost(), ...r }))
        : [],
    }
  } catch {
    s?.removeItem(draftKey(companyId))
    return null
  }
}

export const clearDraft = (companyId: string | null) => storage()?.removeItem(draftKey(companyId))
