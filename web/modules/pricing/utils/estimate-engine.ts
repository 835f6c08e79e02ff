// The estimate line engine: rows with margin, discount and VAT, the trailing blank
// row, totals, the client budget analysis and the calculation body. Exact decimal
// arithmetic throughout (core/money); only what is shown gets rounded.
import { lineValue, money, roundMoney, roundTo, toNumber, type LineValue, type Money } from '@/core/money'
import type { Calculation, CalculationBody, CalculationBodyItem } from '../pricing.types'

export const VAT_CODES = ['VAT_23', 'VAT_8', 'VAT_5', 'VAT_0'] as const
export const UNITS = ['m2', 'mb', 'szt', 'kg', 'kpl'] as const
export const UNIT_LABELS: Record<string, string> = { m2: 'm²', mb: 'mb', szt: 'szt', kg: 'kg', kpl: 'kpl' }

export interface EstimateItem {
  id: string
  name: string
  price_list_item_id: number | null
  supplier_name: string
  unit: string
  quantity: number | null
  unit_price: number | null
  discount_percent: number
  margin_percent: number
  vat_rate: string
}

export interface EstimateInitItem {
  name: string
  price?: number | null
  quantity?: number | null
  unit?: string | null
  vat_rate?: string | null
  discount_percent?: number | null
  margin_percent?: number | null
  price_list_item_id?: number | null
  supplier_name?: string | null
}

export interface EstimateInitData {
  name?: string | null
  currency?: string | null
  margin?: number | null
  client_budget?: number | null
  client_budget_currency?: string | null
  items?: EstimateInitItem[]
}

export function rowId(): string {
  let s = ''
  for (let i = 0; i < 8; i++) s += Math.floor(Math.random() * 36).toString(36)
  return s
}

export function blankRow(margin = 0): EstimateItem {
  return {
    id: rowId(),
    name: '',
    price_list_item_id: null,
    supplier_name: '',
    unit: 'm2',
    quantity: null,
    unit_price: null,
    discount_percent: 0,
    margin_percent: margin,
    vat_rate: 'VAT_23',
  }
}

export function isBlank(row: EstimateItem): boolean {
  return row.name.trim() === '' && !row.quantity && !row.unit_price
}

/** Keeps exactly one blank row, at the end. */
export function normalizeRows(rows: EstimateItem[], margin = 0): EstimateItem[] {
  const out = rows.filter((r, i) => !isBlank(r) || i === rows.length - 1)
  if (out.length === 0 || !isBlank(out[out.length - 1])) out.push(blankRow(margin))
  return out
}

/** Drops blank rows except the last one (focus leaving the table). */
export function dropInnerBlankRows(rows: EstimateItem[]): EstimateItem[] {
  return rows.filter((r, i) => !isBlank(r) || i === rows.length - 1)
}

export const hasNameAndQuantity = (r: EstimateItem) => r.name.trim() !== '' && (r.quantity ?? 0) > 0

export type RateOf = (vatCode: string) => number | string | Money

export function rowValue(row: EstimateItem, rateOf: RateOf): LineValue {
  return lineValue({
    quantity: row.quantity ?? 0,
    unit_price: row.unit_price ?? 0,
    margin_percent: row.margin_percent ?? 0,
    discount_percent: row.discount_percent ?? 0,
    vat_rate: money(rateOf(row.vat_rate) as Money | number | string),
  })
}

export function estimateTotals(rows: EstimateItem[], rateOf: RateOf): LineValue {
  let net = money(0)
  let vat = money(0)
  for (const r of rows) {
    const v = rowValue(r, rateOf)
    net = net.plus(v.net)
    vat = vat.plus(v.vat)
  }
  return { net, vat, gross: net.plus(vat) }
}

export type UsageTone = 'success' | 'warning' | 'danger'

export interface BudgetAnalysis {
  sameCurrency: boolean
  /** False when the currencies differ and no usable rate is known: no difference, no verdict. */
  comparable: boolean
  budgetInCalc: number | null
  costInBudget: number | null
  difference: number | null
  differenceInCalc: number | null
  usage: number | null
  tone: UsageTone
  exceeds: boolean
}

/**
 * B = budget (budget currency), C = compared cost (calculation currency), r = rate
 * from the budget currency to the calculation currency. Amounts are rounded to
 * the minor unit before the sign and the thresholds are read, so an exact fit is
 * a fit; without a usable rate nothing is compared.
 */
export function analyseBudget(
  budget: number,
  budgetCurrency: string,
  cost: Money,
  currency: string,
  rate: number | null,
): BudgetAnalysis {
  const same = budgetCurrency === currency
  const usable = same || (rate !== null && Number.isFinite(rate) && rate > 0)
  const B = roundMoney(budget, budgetCurrency)
  const C = roundMoney(cost, currency)
  const base: BudgetAnalysis = {
    sameCurrency: same,
    comparable: usable,
    budgetInCalc: null,
    costInBudget: null,
    difference: null,
    differenceInCalc: null,
    usage: null,
    tone: 'success',
    exceeds: false,
  }
  if (!usable) return base
  const r = money(same ? 1 : rate!)
  const budgetInCalc = roundMoney(B.times(r), currency)
  const costInBudget = roundMoney(C.dividedBy(r), budgetCurrency)
  const difference = same ? B.minus(C) : B.minus(costInBudget)
  const differenceInCalc = budgetInCalc.minus(C)
  const exactUsage = B.lessThanOrEqualTo(0) || budgetInCalc.isZero() ? money(0) : C.dividedBy(budgetInCalc).times(100)
  const usage = roundTo(exactUsage, 1)
  const tone: UsageTone = exactUsage.greaterThan(100) ? 'danger' : exactUsage.greaterThan(90) ? 'warning' : 'success'
  return {
    ...base,
    budgetInCalc: toNumber(budgetInCalc),
    costInBudget: toNumber(costInBudget),
    difference: toNumber(difference),
    differenceInCalc: toNumber(differenceInCalc),
    usage: toNumber(usage),
    tone,
    exceeds: difference.isNegative() && !difference.isZero(),
  }
}

export interface EstimateSettings {
  name: string
  currency: string
  margin: number | null
  clientBudget: number | null
  clientBudgetCurrency: string
}

export function toCalculationBody(rows: EstimateItem[], s: EstimateSettings): CalculationBody {
  const items: CalculationBodyItem[] = rows
    .filter((r) => !isBlank(r))
    .map((r, i) => {
      const item: CalculationBodyItem = {
        name: r.name.trim(),
        quantity: r.quantity ?? 1,
        unit_price: r.unit_price ?? 0,
        discount_percent: r.discount_percent ?? 0,
        margin_percent: r.margin_percent ?? 0,
        vat_rate: r.vat_rate,
        sort_order: i,
      }
      if (r.price_list_item_id !== null) item.price_list_item_id = r.price_list_item_id
      if (r.supplier_name) item.supplier_name = r.supplier_name
      if (r.unit) item.unit = r.unit
      return item
    })
  const body: CalculationBody = { name: s.name.trim() || null, currency: s.currency, items }
  if (s.margin) body.margin_percent = s.margin
  if (s.clientBudget !== null && s.clientBudget !== undefined) body.client_budget = s.clientBudget
  if (s.clientBudgetCurrency) body.client_budget_currency = s.clientBudgetCurrency
  return body
}

export function rowsFromInit(data: EstimateInitData | null | undefined): EstimateItem[] {
  const margin = data?.margin ?? 0
  const rows = (data?.items ?? [])
    .filter((i) => i.name && i.name.trim() !== '')
    .map<EstimateItem>((i) => ({
      id: rowId(),
      name: i.name,
      price_list_item_id: i.price_list_item_id ?? null,
      supplier_name: i.supplier_name ?? '',
      unit: i.unit || 'm2',
      quantity: i.quantity ?? null,
      unit_price: i.price ?? null,
      discount_percent: i.discount_percent ?? 0,
      margin_percent: i.margin_percent ?? margin ?? 0,
      vat_rate: i.vat_rate || 'VAT_23',
    }))
  return normalizeRows(rows, margin)
}

export function initFromCalculation(
  c: Calculation,
  clone: boolean,
  copyName: (name: string) => string,
): EstimateInitData {
  return {
    name: clone ? copyName(c.name ?? '') : c.name,
    currency: c.currency,
    margin: c.margin_percent ?? 0,
    client_budget: c.client_budget,
    client_budget_currency: c.client_budget_currency ?? 'PLN',
    items: (c.items ?? []).map((i) => ({
      name: i.name,
      price: i.unit_price,
      quantity: i.quantity,
      unit: i.unit,
      vat_rate: i.vat_rate || 'VAT_23',
      discount_percent: i.discount_percent ?? 0,
      margin_percent: i.margin_percent ?? c.margin_percent ?? 0,
      price_list_item_id: i.price_list_item_id,
      supplier_name: i.supplier_name,
    })),
  }
}

/**
 * A row for a price-list item. The effective price already holds the supplier's
 * discount, so the row takes it with no discount of its own; the item's discount
 * applies only when the row starts from the plain unit price.
 */
export function rowFromPriceListItem(
  item: {
    id: number
    name: string
    unit: string | null
    effective_price: number | null
    unit_price: number | null
    discount_percent: number | null
  },
  margin: number,
  supplierName = '',
): EstimateItem {
  const useEffective = item.effective_price !== null && item.effective_price !== undefined
  return {
    ...blankRow(margin),
    name: item.name,
    price_list_item_id: item.id,
    supplier_name: supplierName,
    unit: item.unit || 'm2',
    quantity: 1,
    unit_price: useEffective ? item.effective_price : (item.unit_price ?? 0),
    discount_percent: useEffective ? 0 : (item.discount_percent ?? 0),
  }
}
