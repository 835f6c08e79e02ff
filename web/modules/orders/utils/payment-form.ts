// The "Add payment" dialog's rules, the same as the server's, checked before sending.
import { trans } from '@/core/i18n'
import { isNumeric } from './order-money'

export interface PaymentForm {
  type: string
  amount: string
  paid_at: string
  payment_method: string
  reference: string
  notes: string
}

const MAX_AMOUNT = 999999999999.99
const normalAmount = (amount: string) => String(amount).replace(',', '.').trim()

/** Field → message of every rule the form breaks (empty when it can be sent). */
export function validatePayment(form: PaymentForm): Record<string, string> {
  const errors: Record<string, string> = {}
  const v = 'orders.payments.validation.'
  if (!form.type) errors.type = trans(`${v}type-required`)
  else if (!['payment', 'advance', 'refund'].includes(form.type)) errors.type = trans(`${v}type-invalid`)
  const amount = normalAmount(form.amount)
  if (!amount) errors.amount = trans(`${v}amount-required`)
  else if (!isNumeric(amount) || Number(amount) < 0.01) errors.amount = trans(`${v}amount-min`)
  else if (Number(amount) > MAX_AMOUNT) errors.amount = trans(`${v}amount-max`)
  if (form.payment_method.length > 100) errors.payment_method = trans(`${v}method-too-long`)
  if (!form.paid_at) errors.paid_at = trans(`${v}date-required`)
  if (form.reference.length > 255) errors.reference = trans(`${v}reference-too-long`)
  if (form.notes.length > 2000) errors.notes = trans(`${v}notes-too-long`)
  return errors
}

/** The body of POST …/payments: a decimal point, trimmed texts, empty texts left out. */
export function paymentBody(form: PaymentForm): Record<string, unknown> {
  const body: Record<string, unknown> = { type: form.type, amount: normalAmount(form.amount), paid_at: form.paid_at }
  for (const k of ['payment_method', 'reference', 'notes'] as const) if (form[k].trim()) body[k] = form[k].trim()
  return body
}
