import { describe, expect, it } from 'vitest'
import type { WorkRequestForm, WorkRequestView } from '../work-requests.types'
import {
  bidderActions,
  defaultCurrencyFor,
  durationDigits,
  emptyRequestForm,
  offerFormFor,
  offerPayload,
  ownOfferActions,
  publisherActions,
  requestPayload,
  validateOffer,
  validateRequest,
} from './work-request-logic'

const view = (active: boolean, status: string | null): Pick<WorkRequestView, 'work_request_data' | 'my_offer'> =>
  ({
    work_request_data: { is_active: active },
    my_offer: status ? { id: 1, status } : null,
  }) as never

const all = { own: false, canCreate: true, canEdit: true, canCreateQuote: true }

describe('which actions a bidder sees', () => {
  it.each([
    [true, null, ['make-offer', 'decline']],
    [false, null, []],
    [true, 'pending', ['edit-offer', 'cancel-offer', 'decline']],
    [false, 'pending', ['cancel-offer']],
    [true, 'accepted', ['create-quote']],
    [true, 'quote_created', ['create-quote', 'go-to-quotes']],
    [true, 'order_created', []],
    [true, 'rejected', []],
    [true, 'canceled', []],
    [true, 'request_rejected', []],
  ])('active %s, offer %s', (active, status, expected) => {
    expect(bidderActions(view(active, status), all)).toEqual(expected)
  })

  it('shows nothing on the company’s own request and respects the rights', () => {
    expect(bidderActions(view(true, null), { ...all, own: true })).toEqual([])
    expect(bidderActions(view(true, null), { ...all, canCreate: false })).toEqual(['decline'])
    expect(bidderActions(view(true, 'accepted'), { ...all, canCreateQuote: false })).toEqual([])
  })
})

describe('offer actions per state', () => {
  it.each([
    ['pending', ['accept', 'reject'], ['delete']],
    ['accepted', ['revert'], ['create-quote']],
    ['quote_created', [], ['create-quote', 'go-to-quotes']],
    ['rejected', [], []],
    ['canceled', [], []],
  ])('%s', (status, publisher, own) => {
    expect(publisherActions({ status } as never)).toEqual(publisher)
    expect(ownOfferActions({ status } as never)).toEqual(own)
  })
})

describe('request form', () => {
  it.each([
    ['PL', 'PLN'],
    ['de', 'EUR'],
    ['CY', 'EUR'],
    ['US', 'USD'],
    ['GB', 'PLN'],
    ['', 'PLN'],
  ])('a company in %s starts with %s', (country, currency) => {
    expect(defaultCurrencyFor(country)).toBe(currency)
  })

  it('prefills place and contact from the company', () => {
    const form = emptyRequestForm({ country: 'de', city: 'Berlin', street: 'Hauptstraße', number: '5' })
    expect(form).toMatchObject({ country: 'DE', city: 'Berlin', address: 'Hauptstraße 5', budget_currency: 'EUR' })
  })

  const filled = (extra: Partial<WorkRequestForm> = {}): WorkRequestForm => ({
    ...emptyRequestForm(),
    title: '  Schody  ',
    company_type_id: 1,
    description: '<p>Opis</p>',
    city: 'Kraków',
    district: ' Podgórze ',
    expiry_date: '2030-01-01',
    ...extra,
  })

  it('trims texts, leaves out empty optional fields and sends the deadline only for a specific date', () => {
    const flexible = requestPayload(
      filled({ execution_mode: 'flexible', execution_deadline: '2030-02-01', email: ' ' }),
    )
    expect(flexible).toMatchObject({ title: 'Schody', district: 'Podgórze' })
    expect(flexible).not.toHaveProperty('execution_deadline')
    expect(flexible).not.toHaveProperty('email')
    expect(flexible).not.toHaveProperty('budget')
    const dated = requestPayload(
      filled({ execution_mode: 'specific_date', execution_deadline: '2030-02-01', budget: '12,5' }),
    )
    expect(dated).toMatchObject({ execution_deadline: '2030-02-01', budget: 12.5 })
  })

  it('checks the fields with the server’s codes', () => {
    expect(validateRequest(filled(), 4)).toEqual({})
    expect(
      validateRequest(filled({ title: ' ', budget: '-1', execution_mode: 'specific_date', email: 'x@' }), 0),
    ).toEqual({
      title: 'title-is-required',
      budget: 'budget-must-be-positive',
      description: 'description-is-required',
      execution_deadline: 'execution-deadline-is-required',
      email: 'email-invalid-format',
    })
    expect(validateRequest(filled({ budget: '90000001' }), 4)).toEqual({ budget: 'budget-exceeds-maximum-value' })
  })
})

describe('offer dialog', () => {
  it('keeps only the digits typed into the duration', () => {
    expect(durationDigits('7 dni')).toBe('7')
    expect(durationDigits('12345678')).toBe('123456')
  })

  it('opens at 0 in the request currency and leaves out an empty duration and date', () => {
    const form = offerFormFor('EUR')
    expect(form).toMatchObject({ price: '0', price_currency: 'EUR' })
    expect(validateOffer(form)).toEqual({})
    expect(offerPayload(form)).toEqual({ price: 0, price_currency: 'EUR' })
    expect(offerPayload({ ...form, estimated_duration: '7', available_from: '2030-01-01' })).toMatchObject({
      estimated_duration: 7,
      available_from: '2030-01-01',
    })
  })

  it('refuses a negative, too large or non-numeric price', () => {
    const form = offerFormFor('PLN')
    expect(validateOffer({ ...form, price: '-1' }).price).toBe('price-min')
    expect(validateOffer({ ...form, price: '90000001' }).price).toBe('price-max')
    expect(validateOffer({ ...form, price: 'abc' }).price).toBe('price-numeric')
  })
})
