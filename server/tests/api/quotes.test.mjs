// Quotes against the real server: the status machine, versions, the hand-off to an order
// with the same totals, sending with the PDF, permissions and company scope.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { randomUUID } from 'node:crypto'
import { startServer, call, signIn, demo } from './server_harness.mjs'

let server
let owner
let worker
let secondCompanyId
let preset

const as = (who, method, path, body, extra = {}) =>
  call(server, method, path, {
    token: who.token,
    companyId: extra.companyId ?? who.companyId,
    body,
    headers: extra.headers,
  })

// Amounts chosen so that per-line rounding matters: 3 × 0.335 with a margin and a discount.
const ITEMS = [
  { name: 'Płyta granitowa 3 cm', quantity: 2.35, unit: 'm2', price: 680, vat_rate: 'VAT_23', margin_percent: 12.5 },
  { name: 'Szlif krawędzi', quantity: 3, unit: 'mb', price: 0.335, vat_rate: 'VAT_8', discount_percent: 10 },
  { name: 'Transport', quantity: 1, price: 149.99, vat_rate: 'VAT_0' },
]

async function createQuote(extra = {}) {
  const res = await as(owner, 'POST', 'companies/quotes/versions/create', {
    customer: { first_name: 'Jan', last_name: 'Kowalski', email: 'jan.kowalski@example.com' },
    title: 'Blat kuchenny',
    creation_date: '2026-01-10',
    validity_date: '2026-02-10',
    due_date: '2026-03-01',
    currency: 'PLN',
    items: ITEMS,
    ...extra,
  })
  assert.equal(res.status, 201, JSON.stringify(res.body))
  return res.body
}

const setStatus = (versionId, status) => as(owner, 'PATCH', `companies/quotes/versions/${versionId}/status`, { status })

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  preset = (await as(owner, 'GET', 'companies/orders/stage-presets')).body.results.find((p) => p.is_default)
  assert.ok(secondCompanyId && preset)
})

after(() => server?.stop())

test('totals: each line rounded to the grosz once, VAT per rate, amount in words', async () => {
  const v = await createQuote()
  // The unit price after the margin is held in grosze (as an order holds it): 680 × 1.125 = 765.00,
  // × 2.35 = 1797.75; 0.335 → 0.34, × 3 × 0.9 = 0.918 → 0.92; 149.99
  assert.deepEqual(
    v.items.map((i) => i.line_net),
    [1797.75, 0.92, 149.99],
  )
  assert.deepEqual(v.totals, { net: 1948.66, vat: 413.55, gross: 2362.21 })
  assert.deepEqual(
    v.vat_lines.map((l) => [l.label, l.amount]),
    [
      ['VAT 23%', 413.48],
      ['VAT 8%', 0.07],
      ['VAT 0%', 0],
    ],
  )
  assert.equal(v.amount_in_words, 'dwa tysiące trzysta sześćdziesiąt dwa złote 21/100')
  assert.equal(v.status, 'draft')
  assert.match(v.reference_number, /^OF-\d{4}-\d{4}$/)
})

const REACH = {
  draft: [],
  pending: ['pending'],
  sent: ['sent'],
  accepted: ['accepted'],
  canceled: ['canceled'],
  rejected: ['pending', 'rejected'],
  expired: ['pending', 'expired'],
}
const ALLOWED = {
  draft: ['pending', 'sent', 'accepted', 'canceled'],
  pending: ['draft', 'sent', 'accepted', 'rejected', 'expired', 'canceled'],
  sent: ['accepted', 'rejected', 'expired', 'canceled'],
  rejected: ['pending', 'sent', 'accepted', 'canceled'],
  expired: ['pending', 'sent', 'accepted', 'canceled'],
  accepted: [],
  canceled: [],
}

test('status machine: every action from every status', async () => {
  const statuses = Object.keys(REACH)
  for (const from of statuses) {
    for (const to of statuses) {
      const v = await createQuote()
      for (const s of REACH[from]) assert.equal((await setStatus(v.id, s)).status, 200)
      const res = await setStatus(v.id, to)
      const allowed = from === to || ALLOWED[from].includes(to)
      assert.equal(res.status, allowed ? 200 : 422, `${from} -> ${to}: ${JSON.stringify(res.body)}`)
      if (!allowed) assert.equal(res.body.message, 'quote-status-transition-not-allowed')
      else assert.equal(res.body.status, to)
    }
  }
  const v = await createQuote()
  assert.equal((await setStatus(v.id, 'won')).body.errors.status[0], 'quote-status-is-invalid')
  // quick-update follows the same machine on the active version and mirrors it on the quote
  assert.equal(
    (await as(owner, 'POST', `companies/quotes/${v.quote_id}/quick-update/`, { status: 'accepted' })).status,
    200,
  )
  const refused = await as(owner, 'POST', `companies/quotes/${v.quote_id}/quick-update/`, { status: 'draft' })
  assert.equal(refused.body.message, 'quote-status-transition-not-allowed')
})

test('undo of a decision restores the status held before it', async () => {
  const v = await createQuote()
  await setStatus(v.id, 'pending')
  await setStatus(v.id, 'accepted')
  const undo = await as(owner, 'POST', `companies/quotes/versions/${v.id}/reopen`)
  assert.deepEqual([undo.status, undo.body.status], [200, 'pending'])
  assert.equal(
    (await as(owner, 'POST', `companies/quotes/versions/${v.id}/reopen`)).body.message,
    'quote-status-not-final',
  )
})

test('versions: a correction adds the active version, an edit overwrites, a clone is a new quote', async () => {
  const v1 = await createQuote()
  const quoteId = v1.quote_id
  const base = { customer: { customer_id: v1.customer_id }, quote_id: quoteId, currency: 'PLN' }
  const v2 = await as(owner, 'POST', 'companies/quotes/versions/create', {
    ...base,
    title: 'Korekta',
    items: [ITEMS[0]],
  })
  assert.equal(v2.status, 201, JSON.stringify(v2.body))
  assert.equal(v2.body.version, 2)
  let quote = (await as(owner, 'GET', `companies/quotes/${quoteId}`)).body
  assert.deepEqual([quote.current_version, quote.quotations.length, quote.quotations[0].title], [2, 2, 'Blat kuchenny'])

  const edit = await as(owner, 'POST', 'companies/quotes/versions/create', {
    ...base,
    quote_version_id: v2.body.id,
    title: 'Korekta poprawiona',
    items: ITEMS,
  })
  assert.equal(edit.status, 200, JSON.stringify(edit.body))
  quote = (await as(owner, 'GET', `companies/quotes/${quoteId}`)).body
  assert.deepEqual(
    quote.quotations.map((q) => [q.version, q.title]),
    [
      [1, 'Blat kuchenny'],
      [2, 'Korekta poprawiona'],
    ],
  )
  const active = await as(owner, 'PATCH', `companies/quotes/${quoteId}/active-version`, { version_id: v1.id })
  assert.equal(active.body.current_version, 1)
  const list = await as(owner, 'GET', `companies/quotes?search=${encodeURIComponent(v1.reference_number)}`)
  assert.equal(list.body.results[0].title, 'Blat kuchenny')

  // a clone carrying the original's number and links gets its own number and none of the links
  const clone = await as(owner, 'POST', 'companies/quotes/versions/create', {
    ...base,
    quote_id: undefined,
    company_quote_id: null,
    reference_number: v1.reference_number,
    items: ITEMS,
  })
  assert.equal(clone.status, 201)
  assert.notEqual(clone.body.quote_id, quoteId)
  assert.notEqual(clone.body.reference_number, v1.reference_number)
})

test('wizard body errors come back as field codes', async () => {
  const res = await as(owner, 'POST', 'companies/quotes/versions/create', {
    customer: { email: 'not-an-address' },
    creation_date: '2026-02-01',
    due_date: '2026-01-01',
    currency: 'PLNX',
    items: [{ name: '', price: -1, quantity: 1, discount_percent: 120, vat_rate: 'VAT_99' }],
  })
  assert.equal(res.status, 422)
  assert.deepEqual(res.body.errors, {
    'customer.email': ['customer-email-must-be-valid'],
    due_date: ['quote-due-date-must-be-after-creation-date'],
    currency: ['quote-currency-must-be-3-characters'],
    'items.0.name': ['quote-item-name-is-required'],
    'items.0.price': ['quote-item-price-must-be-non-negative'],
    'items.0.vat_rate': ['quote-item-vat-rate-is-invalid'],
    'items.0.discount_percent': ['quote-item-discount-must-not-exceed-100'],
  })
  const missing = await as(owner, 'POST', 'companies/quotes/versions/create', {
    customer: { city: 'Kraków' },
    items: [],
  })
  assert.deepEqual(missing.body.errors, { customer: ['customer-identifier-is-required'] })
})

test('hand-off: the order keeps every price and total; a retry with the same key answers the same order', async () => {
  const v = await createQuote()
  const body = { quote_id: v.quote_id, quote_version_id: v.id, stage_preset_id: preset.id, priority: 'high' }
  const early = await as(owner, 'POST', 'companies/orders/from-quote', body)
  assert.equal(early.body.message, 'quote-not-accepted')
  await setStatus(v.id, 'accepted')
  const key = randomUUID()
  const first = await as(owner, 'POST', 'companies/orders/from-quote', body, { headers: { 'Idempotency-Key': key } })
  assert.equal(first.status, 201, JSON.stringify(first.body))
  const retry = await as(owner, 'POST', 'companies/orders/from-quote', body, { headers: { 'Idempotency-Key': key } })
  assert.deepEqual(
    [retry.status, retry.body.id, retry.body.order_number],
    [200, first.body.id, first.body.order_number],
  )
  const again = await as(owner, 'POST', 'companies/orders/from-quote', body)
  assert.equal(again.body.message, 'quote-already-converted')
  assert.equal(server.sql(`SELECT COUNT(*) FROM orders WHERE quote_id = ${v.quote_id}`), '1')

  const order = (await as(owner, 'GET', `companies/orders/${first.body.id}`)).body
  const grosze = (x) => Math.round(Number(x) * 100)
  assert.deepEqual(
    [grosze(order.net_total), grosze(order.vat_total), grosze(order.final_total)],
    [grosze(v.totals.net), grosze(v.totals.vat), grosze(v.totals.gross)],
  )
  assert.deepEqual(
    order.items.map((i) => [i.name, grosze(i.line_total_net)]),
    v.items.map((i) => [i.name, grosze(i.line_net)]),
  )
  assert.equal(order.priority, 'high')
  const after = (await as(owner, 'GET', `companies/quotes/versions/${v.id}`)).body
  assert.deepEqual(
    [after.converted_to_order_id, after.converted_to_order_number],
    [first.body.id, first.body.order_number],
  )
  assert.equal(
    (await as(owner, 'POST', `companies/quotes/versions/${v.id}/reopen`)).body.message,
    'quote-already-converted',
  )

  const foreign = await as(owner, 'POST', 'companies/orders/from-quote', {
    ...body,
    quote_version_id: (await createQuote()).id,
    assignees: [{ stage_id: 999999, user_id: owner.user?.id ?? 1 }],
  })
  assert.ok([422].includes(foreign.status))
})

test('send: field codes, the outbox mail carries the PDF, a second send waits', async () => {
  const v = await createQuote()
  const path = `companies/quotes/versions/${v.id}/send`
  const bad = await as(owner, 'POST', path, { email: 'x@', message: 'a'.repeat(256) })
  assert.deepEqual(bad.body.errors, { email: ['invalid-email-format'], message: ['message-exceeds-maximum-length'] })
  assert.deepEqual((await as(owner, 'POST', path, {})).body.errors, { email: ['email-is-required'] })
  const ok = await as(owner, 'POST', path, { email: 'klient@example.com', message: 'Dzień dobry' })
  assert.equal(ok.status, 200, JSON.stringify(ok.body))
  assert.equal(ok.body.status, 'sent')
  assert.ok(ok.body.sent_at)
  const mail = server.outbox('klient@example.com').at(-1)
  assert.equal(mail.kind, 'quote')
  const [pdf] = mail.data.attachments
  assert.equal(pdf.filename, `Wycena-${v.reference_number}.pdf`)
  assert.equal(Buffer.from(pdf.content_base64, 'base64').subarray(0, 5).toString(), '%PDF-')
  assert.equal((await as(owner, 'POST', path, { email: 'klient@example.com' })).body.message, 'quote-recently-sent')
})

test('the PDF answers inline with the quote number in its name', async () => {
  const v = await createQuote()
  const res = await fetch(`${server.url}/api/companies/quotes/versions/${v.id}/pdf?disposition=inline`, {
    headers: { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(owner.companyId) },
  })
  assert.equal(res.headers.get('content-type'), 'application/pdf')
  assert.match(
    res.headers.get('content-disposition'),
    new RegExp(`inline; filename="Wycena-${v.reference_number}.pdf"`),
  )
  assert.equal(
    Buffer.from(await res.arrayBuffer())
      .subarray(0, 5)
      .toString(),
    '%PDF-',
  )
})

test('permissions and company scope', async () => {
  const v = await createQuote()
  assert.equal((await as(worker, 'GET', 'companies/quotes')).status, 403)
  assert.equal((await as(worker, 'GET', `companies/quotes/versions/${v.id}`)).status, 403)
  const handoff = await as(worker, 'POST', 'companies/orders/from-quote', {
    quote_version_id: v.id,
    stage_preset_id: preset.id,
  })
  assert.deepEqual([handoff.status, handoff.body.message], [403, 'no-module-permission'])
  for (const path of [
    `companies/quotes/${v.quote_id}`,
    `companies/quotes/versions/${v.id}`,
    `companies/quotes/versions/${v.id}/pdf`,
  ]) {
    const res = await as(owner, 'GET', path, undefined, { companyId: secondCompanyId })
    assert.equal(res.status, 404, path)
  }
  const status = await as(
    owner,
    'PATCH',
    `companies/quotes/versions/${v.id}/status`,
    { status: 'sent' },
    { companyId: secondCompanyId },
  )
  assert.equal(status.status, 404)
})

test('demo quotes cover every status and some became orders', async () => {
  const all = (await as(owner, 'GET', 'companies/quotes?limit=999')).body.results
  assert.deepEqual([...new Set(all.map((q) => q.status))].sort(), Object.keys(REACH).sort())
  assert.ok(Number(server.sql('SELECT COUNT(*) FROM quote_versions WHERE converted_to_order_id IS NOT NULL')) >= 2)
})
