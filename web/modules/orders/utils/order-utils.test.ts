import { beforeEach, describe, expect, it } from 'vitest'
import { paidPercent, rowNet } from './order-money'
import type { LocationQuery } from 'vue-router'
import { apiQuery, daysUntil, queryFromState, stateFromQuery } from './list-state'
import {
  clearDraft,
  draftKey,
  emptyForm,
  emptyItem,
  isBlankItem,
  orderBody,
  restoreDraft,
  saveDraft,
} from './order-form'
import { trans } from '@/core/i18n'
import { paymentBody, validatePayment, type PaymentForm } from './payment-form'

describe('net preview', () => {
  it.each([
    [3, '1.005', null, '3.02'],
    ['2', '100', '10', '180.00'],
    ['1,5', '0.15', null, '0.23'],
    [null, '10', null, '0.00'],
    ['0', '10', null, '0.00'],
    ['999999999.999', '9999999999.99', null, '9999999999980000000.00'],
    ['1', '10', '-5', '10.00'],
  ])('%s × %s less %s%% = %s', (q, p, d, expected) => {
    expect(rowNet(q, p, d)).toBe(expected)
  })

  it('paid share stays within 0..100 and is 0 with nothing due', () => {
    expect(paidPercent('50', '0')).toBe(0)
    expect(paidPercent('33.33', '100')).toBe(33)
    expect(paidPercent('150', '100')).toBe(100)
    expect(paidPercent('0.5', '1')).toBe(50)
  })
})

describe('list state in the URL', () => {
  it('round-trips through the query', () => {
    const q = {
      page: '3',
      limit: '25',
      sort_by: 'deadline',
      sort_dir: 'asc',
      search: 'blat',
      status: 'active,on_hold',
      overdue: '1',
    }
    const state = stateFromQuery(q)
    expect(state.filters.status).toEqual(['active', 'on_hold'])
    expect(queryFromState(state)).toEqual(q)
    expect(stateFromQuery(queryFromState(state) as LocationQuery)).toEqual(state)
  })

  it('drops unknown sorts and bad pages, and sends the local date with the overdue filter', () => {
    const state = stateFromQuery({ page: '-2', sort_by: 'title; drop', limit: '100000' })
    expect(state).toMatchObject({ page: 1, sortBy: null, limit: 10 })
    expect(queryFromState(state)).toEqual({})
    const overdue = stateFromQuery({ overdue: '1' })
    expect(apiQuery(overdue, '2026-03-01')).toBe('page=1&limit=10&overdue=1&today=2026-03-01')
  })

  it('counts days between local midnights', () => {
    const now = new Date(2026, 2, 1, 23, 30)
    expect(daysUntil('2026-03-01', now)).toBe(0)
    expect(daysUntil('2026-03-04', now)).toBe(3)
    expect(daysUntil('2026-02-27', now)).toBe(-2)
  })
})

describe('draft of a new order', () => {
  beforeEach(() => localStorage.clear())

  it('is kept per company and merged over the defaults', () => {
    const form = emptyForm()
    form.title = 'Schody dębowe'
    form.items = [{ ...emptyItem(), name: 'Stopień', quantity: 12, unit_price: '380' }]
    expect(saveDraft('7', form)).toBe(true)
    expect(restoreDraft('8')).toBeNull()
    const back = restoreDraft('7')
    expect(back?.title).toBe('Schody dębowe')
    expect(back?.items[0]).toMatchObject({ name: 'Stopień', vat_rate: 'VAT_23' })
    expect(back?.priority).toBe('normal')
    clearDraft('7')
    expect(restoreDraft('7')).toBeNull()
  })

  it('removes a draft that does not parse and uses "brak" without a company', () => {
    localStorage.setItem(draftKey(null), '{not json')
    expect(draftKey(null)).toBe('order-draft:brak')
    expect(restoreDraft(null)).toBeNull()
    expect(localStorage.getItem('order-draft:brak')).toBeNull()
    localStorage.setItem(draftKey('1'), JSON.stringify({ title: 'Stary', customer: { email: 'a@b.pl' } }))
    expect(restoreDraft('1')?.customer).toMatchObject({ email: 'a@b.pl', is_company: false })
  })
})

describe('order body', () => {
  it('drops blank rows, keeps ids, and clears fields only in the editor', () => {
    const form = emptyForm()
    form.title = ' Blat '
    const unitOnly = emptyItem()
    expect(isBlankItem(unitOnly)).toBe(true)
    form.items = [unitOnly, { ...emptyItem(), id: 4, name: 'Blat', quantity: '1', unit_price: '10' }]
    const created = orderBody(form, false)
    expect(created).not.toHaveProperty('deadline')
    expect(created.items).toEqual([
      { id: 4, name: 'Blat', quantity: '1', unit_price: '10', vat_rate: 'VAT_23', unit: expect.any(String) },
    ])
    const edited = orderBody(form, true)
    expect(edited.deadline).toBeNull()
    expect(edited.discount_percent).toBeNull()
    expect(edited.title).toBe('Blat')
  })
})

describe('payment form', () => {
  const base: PaymentForm = {
    type: 'payment',
    amount: '100',
    paid_at: '2026-03-01',
    payment_method: '',
    reference: '',
    notes: '',
  }
  it.each([
    ['a comma decimal is accepted', { amount: '12,50' }, {}],
    ['no amount', { amount: ' ' }, { amount: 'orders.payments.validation.amount-required' }],
    ['zero', { amount: '0' }, { amount: 'orders.payments.validation.amount-min' }],
    ['not a number', { amount: '12zł' }, { amount: 'orders.payments.validation.amount-min' }],
    ['above the largest amount', { amount: '1000000000000' }, { amount: 'orders.payments.validation.amount-max' }],
    ['an unknown type', { type: 'gift' }, { type: 'orders.payments.validation.type-invalid' }],
    ['no date', { paid_at: '' }, { paid_at: 'orders.payments.validation.date-required' }],
    ['notes too long', { notes: 'x'.repeat(2001) }, { notes: 'orders.payments.validation.notes-too-long' }],
  ])('%s', (_name, change, expected) => {
    const errors = validatePayment({ ...base, ...change })
    expect(Object.keys(errors)).toEqual(Object.keys(expected))
    for (const [field, key] of Object.entries(expected)) expect(errors[field]).toBe(trans(key))
  })

  it('sends a decimal point and leaves empty texts out', () => {
    expect(paymentBody({ ...base, amount: ' 12,50 ', reference: ' TR-1 ', notes: '  ' })).toEqual({
      type: 'payment',
      amount: '12.50',
      paid_at: '2026-03-01',
      reference: 'TR-1',
    })
  })
})
