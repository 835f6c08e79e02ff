import { describe, expect, it } from 'vitest'
import { money, toNumber } from '@/core/money'
import type { QuoteItem } from '../quotes.types'
import {
  applyCustomerPatch,
  defaultDraft,
  limitExceeded,
  firstErrorStep,
  itemsFromRows,
  quotationBody,
  stepOfField,
  summaryLine,
  summaryTotals,
  textOverLimit,
  validateDraft,
  type QuotationDraft,
} from './wizard-logic'

const rate = (code: string) =>
  money(({ VAT_23: 0.23, VAT_8: 0.08, VAT_5: 0.05, VAT_0: 0 } as Record<string, number>)[code] ?? 0)
const item = (over: Partial<QuoteItem> = {}): QuoteItem => ({
  name: 'Blat',
  quantity: 1,
  price: 100,
  vat_rate: 'VAT_23',
  unit: null,
  discount_percent: null,
  margin_percent: null,
  ...over,
})
function draft(over: Partial<QuotationDraft> = {}): QuotationDraft {
  const d = defaultDraft(new Date(2026, 0, 10))
  d.customer.first_name = 'Jan'
  d.items = [item()]
  d.currency = 'PLN'
  return { ...d, ...over }
}

describe('calculation rows to quote items', () => {
  it('keeps rows with a name and a quantity above 0 and fills the defaults', () => {
    const items = itemsFromRows([
      {
        name: ' Płyta ',
        quantity: 2,
        unit_price: null,
        vat_rate: null,
        unit: '',
        discount_percent: null,
        margin_percent: 5,
      },
      {
        name: '',
        quantity: 3,
        unit_price: 10,
        vat_rate: 'VAT_8',
        unit: 'm2',
        discount_percent: null,
        margin_percent: null,
      },
      {
        name: 'Zero',
        quantity: 0,
        unit_price: 10,
        vat_rate: 'VAT_8',
        unit: 'm2',
        discount_percent: null,
        margin_percent: null,
      },
    ])
    expect(items).toEqual([
      {
        name: 'Płyta',
        quantity: 2,
        price: 0,
        vat_rate: 'VAT_23',
        unit: null,
        discount_percent: null,
        margin_percent: 5,
      },
    ])
  })
})

describe('summary figures', () => {
  it('shows the unit price as entered and the net after margin and discount', () => {
    const line = summaryLine(item({ price: 100, margin_percent: 20, discount_percent: 10 }), rate)
    expect([toNumber(line.unit), toNumber(line.net)]).toEqual([100, 108])
  })

  it('sums VAT and gross only over items with a price and a VAT code, exactly', () => {
    const t = summaryTotals(
      [item({ quantity: 3, price: 0.1 }), item({ price: null, quantity: 2 }), item({ vat_rate: null, price: 10 })],
      rate,
    )
    expect(t.net.toString()).toBe('10.3')
    expect(t.vat.toString()).toBe('0.069')
    expect(t.gross.toString()).toBe('0.369')
  })
})

describe('validation and the step of a fault', () => {
  it.each([
    ['no customer', { customer: { ...draft().customer, first_name: '' } }, 'customer', 2],
    ['a delivery date before creation', { creation_date: '2026-02-01', due_date: '2026-01-31' }, 'due_date', 2],
    ['a title over 255 characters', { title: 'x'.repeat(256) }, 'title', 1],
    ['a discount over 100%', { items: [item({ discount_percent: 101 })] }, 'items.0.discount_percent', 1],
    ['an unknown VAT code', { items: [item({ vat_rate: 'VAT_7' })] }, 'items.0.vat_rate', 1],
    ['a two-letter currency', { currency: 'PL' }, 'currency', 2],
  ])('%s', (_name, over, field, step) => {
    const errors = validateDraft(draft(over as Partial<QuotationDraft>))
    expect(Object.keys(errors)).toEqual([field])
    expect(stepOfField(field)).toBe(step)
    expect(firstErrorStep(errors)).toBe(step)
  })

  it('accepts a last name alone and a valid draft', () => {
    const d = draft()
    d.customer.first_name = ''
    d.customer.last_name = 'Nowak'
    expect(validateDraft(d)).toEqual({})
  })

  it('counts the visible text of a description against its 15000 limit', () => {
    expect(textOverLimit(draft({ description: `<p>${'a'.repeat(15000)}</p>` }))).toBe(false)
    expect(textOverLimit(draft({ description: 'a'.repeat(15001) }))).toBe(true)
  })
})

describe('the body of each mode', () => {
  const loaded = () => {
    const d = draft({
      company_quote_id: 7,
      reference_number: 'OF-2026-0001',
      work_request_id: 3,
      work_request_offer_id: 4,
    })
    d.customer.customer_id = 12
    return d
  }

  it('never sends the status; a picked customer goes as its id only', () => {
    const body = quotationBody(loaded(), 'create', null, false)
    expect(body).not.toHaveProperty('status')
    expect(body.customer).toEqual({ customer_id: 12 })
  })

  it('edit names the version it overwrites; a correction only the quote', () => {
    expect(quotationBody(loaded(), 'edit', 55, false)).toMatchObject({ quote_id: 7, quote_version_id: 55 })
    const correction = quotationBody(loaded(), 'correction', 55, false)
    expect(correction.quote_id).toBe(7)
    expect(correction).not.toHaveProperty('quote_version_id')
  })

  it('every clone drops the quote link, the number and the work-request links', () => {
    for (const changed of [false, true]) {
      const body = quotationBody(loaded(), 'clone', 55, changed)
      expect(body).toMatchObject({
        company_quote_id: null,
        reference_number: null,
        work_request_id: null,
        work_request_offer_id: null,
      })
      expect(body).not.toHaveProperty('quote_id')
      expect(body).not.toHaveProperty('status')
    }
    expect(Object.keys(quotationBody(loaded(), 'clone', 55, true)).sort()).toEqual(
      [
        'additional_notes',
        'client_budget',
        'client_budget_currency',
        'company_quote_id',
        'creation_date',
        'currency',
        'customer',
        'description',
        'due_date',
        'images',
        'items',
        'law_notes',
        'margin_percent',
        'payment_method',
        'reference_number',
        'show_logo',
        'title',
        'validity_date',
        'work_request_id',
        'work_request_offer_id',
      ].sort(),
    )
  })
})

describe('customer step lookups and text limits', () => {
  const codes = (country: string) => ({ PL: '48', DE: '49' })[country] ?? ''

  it('a registry company fills the customer, keeping fields it does not carry', () => {
    const d = draft()
    d.customer.email = 'biuro@example.com'
    applyCustomerPatch(
      d.customer,
      { name: 'Kamieniarstwo Nowak sp. z o.o.', vat_id: '5252248481', address: 'ul. Polna 4', country: 'PL' },
      codes,
    )
    expect(d.customer).toMatchObject({
      name: 'Kamieniarstwo Nowak sp. z o.o.',
      vat_id: '5252248481',
      address: 'ul. Polna 4',
      email: 'biuro@example.com',
      country: 'PL',
      phone_code: '48',
    })
  })

  it('a new country does not replace a dialling code already given', () => {
    const d = draft()
    d.customer.country = 'PL'
    d.customer.phone_code = '48'
    applyCustomerPatch(d.customer, { city: 'Berlin', zip_code: '10115', country: 'DE' }, codes)
    expect(d.customer).toMatchObject({ city: 'Berlin', zip_code: '10115', country: 'DE', phone_code: '48' })
  })

  it('tells the limit a rich text is over, counting visible characters only', () => {
    expect(limitExceeded(draft({ description: `<p><strong>${'a'.repeat(15000)}</strong></p>` }), 'description')).toBe(
      null,
    )
    expect(limitExceeded(draft({ law_notes: `<p>${'a'.repeat(7501)}</p>` }), 'law_notes')).toBe(7500)
    expect(limitExceeded(draft({ title: 'x'.repeat(20000) }), 'title')).toBe(null)
  })
})
