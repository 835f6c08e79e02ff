// Orders against the real server: totals and payment state in exact decimals, state rules,
// partial updates, item ids, idempotent create, company scope, permissions, live events.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { randomUUID } from 'node:crypto'
import { api, connectPusher, jsonAuthorizer, signIn, startServer, subscription, waitFor } from './live_server.mjs'

let server
let owner
let worker
let secondCompanyId
let preset // the demo's default group with its stages
const clients = []

const as = (who, method, path, body, headers) =>
  api(server, method, path, { token: who.token, companyId: who.companyId, body, headers })

async function createOrder(body, headers) {
  const res = await as(owner, 'POST', 'companies/orders', { title: 'Blat z granitu', ...body }, headers)
  assert.equal(res.status, 201, JSON.stringify(res.body))
  return res.body
}

before(async () => {
  server = await startServer()
  owner = await signIn(server, 'owner@demo.kelvane.test')
  worker = await signIn(server, 'worker@demo.kelvane.test')
  const companies = await api(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  const presets = await as(owner, 'GET', 'companies/orders/stage-presets')
  preset = presets.body.results.find((p) => p.is_default)
  assert.ok(secondCompanyId && preset)
})

after(async () => {
  for (const p of clients) p.disconnect()
  await server?.stop()
})

test('demo year: 300 orders over every status and payment state, paged and filtered', async () => {
  const all = await as(owner, 'GET', 'companies/orders?limit=25&page=2')
  assert.equal(all.status, 200)
  assert.equal(all.body.total_results, 300)
  assert.equal(all.body.current_page, 2)
  assert.equal(all.body.results.length, 25)
  const counts = server.sql(
    "SELECT group_concat(DISTINCT status) || '|' || (SELECT group_concat(DISTINCT payment_status) FROM orders) FROM orders",
  )
  for (const s of [
    'active',
    'awaiting_advance',
    'on_hold',
    'completed',
    'cancelled',
    'unpaid',
    'partially_paid',
    'paid',
    'overpaid',
    'refunded',
  ])
    assert.ok(counts.includes(s), `${s} in ${counts}`)

  const done = await as(owner, 'GET', 'companies/orders?status=completed,cancelled&limit=100')
  assert.ok(done.body.results.every((o) => ['completed', 'cancelled'].includes(o.status)))
  const row = done.body.results[0]
  for (const key of [
    'id',
    'title',
    'order_number',
    'priority',
    'payment_status',
    'current_stage',
    'stage_count',
    'stage_preset_id',
    'customer',
    'deadline',
    'completed_at_date',
    'final_total',
    'currency',
    'created_at',
  ])
    assert.ok(key in row, key)

  const byDeadline = await as(owner, 'GET', 'companies/orders?sort_by=deadline&sort_dir=asc&limit=50')
  const deadlines = byDeadline.body.results.map((o) => o.deadline)
  assert.deepEqual(deadlines, [...deadlines].sort())

  const overdue = await as(owner, 'GET', 'companies/orders?overdue=1&limit=100&today=2099-01-01')
  assert.ok(overdue.body.results.length > 0)
  assert.ok(overdue.body.results.every((o) => !['completed', 'cancelled'].includes(o.status)))

  const search = await as(owner, 'GET', `companies/orders?search=${encodeURIComponent('lukaszewicz')}&limit=100`)
  assert.ok(search.body.total_results > 0)
  assert.ok(search.body.results.every((o) => o.customer?.name === 'Grzegorz Łukaszewicz'))
  const wild = await as(owner, 'GET', 'companies/orders?search=%25%25')
  assert.equal(wild.body.total_results, 0)

  for (const bad of ['sort_by=title', 'sort_dir=sideways', 'status=lost', "priority=high'--", 'overdue=maybe'])
    assert.equal((await as(owner, 'GET', `companies/orders?${bad}`)).status, 422, bad)
})

// [items, costs, order discount %] -> expected totals. Values in złoty as the client sends them.
const totalsTable = [
  {
    name: 'one line at 23%',
    items: [{ name: 'Blat', quantity: '2', unit_price: '100.00', vat_rate: 'VAT_23' }],
    expect: { net_total: '200.00', vat_total: '46.00', final_total: '246.00', lines: [['200.00', '246.00']] },
  },
  {
    name: 'half-up rounding on scaled integers (3 × 1.005 would be 3.01 in floating point)',
    items: [{ name: 'Listwa', quantity: '3', unit_price: '1.01', discount_percent: '0.5', vat_rate: 'VAT_0' }],
    expect: { net_total: '3.01', vat_total: '0.00', final_total: '3.01', lines: [['3.01', '3.01']] },
  },
  {
    name: 'fractional quantity and VAT rounding per line',
    items: [
      { name: 'Płyta', quantity: '1.333', unit_price: '0.15', vat_rate: 'VAT_23' },
      { name: 'Kołki', quantity: 7, unit_price: 0.1, vat_rate: 'VAT_8' },
    ],
    expect: {
      net_total: '0.90',
      vat_total: '0.11',
      final_total: '1.01',
      lines: [
        ['0.20', '0.25'],
        ['0.70', '0.76'],
      ],
    },
  },
  {
    name: 'line discount, order discount and an additional cost (costs are not discounted)',
    items: [{ name: 'Szafa', quantity: '1', unit_price: '1000.00', discount_percent: '10', vat_rate: 'VAT_23' }],
    costs: [{ name: 'Transport', amount: '150.00', vat_rate: 'VAT_23' }],
    discount: '5',
    expect: {
      net_total: '855.00',
      vat_total: '196.65',
      final_total: '1236.15',
      lines: [['900.00', '1107.00']],
      discount_amount: '45.00',
    },
  },
  {
    name: 'largest allowed line stays exact',
    items: [{ name: 'Hurt', quantity: '99.999', unit_price: '9999999999.99', vat_rate: 'VAT_5' }],
    expect: {
      net_total: '999989999999.00',
      vat_total: '49999499999.95',
      final_total: '1049989499998.95',
      lines: [['999989999999.00', '1049989499998.95']],
    },
  },
]

test('totals are computed by the server in exact decimals', async () => {
  for (const c of totalsTable) {
    const order = await createOrder({ items: c.items, additional_costs: c.costs, discount_percent: c.discount })
    const o = (await as(owner, 'GET', `companies/orders/${order.id}`)).body
    assert.equal(o.net_total, c.expect.net_total, c.name)
    assert.equal(o.vat_total, c.expect.vat_total, c.name)
    assert.equal(o.final_total, c.expect.final_total, c.name)
    assert.deepEqual(
      o.items.map((i) => [i.line_total_net, i.line_total_gross]),
      c.expect.lines,
      c.name,
    )
    if (c.expect.discount_amount) assert.equal(o.discount_amount, c.expect.discount_amount)
    assert.equal(o.remaining_amount, c.expect.final_total)
    assert.equal(o.payment_status, 'unpaid')
  }
  const tooBig = await as(owner, 'POST', 'companies/orders', {
    title: 'Za duże',
    items: [{ name: 'X', quantity: '999999999.999', unit_price: '9999999999.99' }],
  })
  assert.equal(tooBig.status, 422)
  assert.deepEqual(tooBig.body.errors['items.0.quantity'], ['item-total-too-high'])
})

test('validation answers field codes and never half-saves', async () => {
  const before = server.sql('SELECT COUNT(*) FROM orders')
  const res = await as(owner, 'POST', 'companies/orders', {
    title: ' ',
    priority: 'asap',
    discount_percent: 101,
    deadline: '2026-02-30',
    currency: 'ZŁOTE',
    items: [
      { name: '', quantity: 0, unit_price: -1 },
      { name: 'Blat', quantity: '1', unit_price: '10.001', discount_percent: 150, vat_rate: 'VAT_99' },
    ],
    additional_costs: [{ name: 'Transport' }],
  })
  assert.equal(res.status, 422)
  assert.deepEqual(res.body.errors, {
    title: ['title-required'],
    priority: ['priority-invalid'],
    discount_percent: ['discount-too-high'],
    deadline: ['invalid-date'],
    currency: ['currency-too-long', 'currency-invalid'],
    'items.0.name': ['item-name-required'],
    'items.0.quantity': ['item-quantity-positive'],
    'items.0.unit_price': ['item-price-negative'],
    'items.1.unit_price': ['item-price-required'],
    'items.1.vat_rate': ['vat-rate-invalid'],
    'items.1.discount_percent': ['item-discount-invalid'],
    'additional_costs.0.amount': ['cost-amount-required'],
  })
  // A bad stage in an otherwise valid body rolls the whole create back.
  const foreign = await as(owner, 'POST', 'companies/orders', { title: 'X', stage_id: 999999 })
  assert.equal(foreign.status, 422)
  assert.deepEqual(foreign.body.errors, { stage_id: ['stage-not-in-order-preset'] })
  assert.equal(server.sql('SELECT COUNT(*) FROM orders'), before)
  // Notes are sanitised.
  const o = await createOrder({ description: '<p onclick="x()">Blat<script>alert(1)</script></p>' })
  const full = (await as(owner, 'GET', `companies/orders/${o.id}`)).body
  assert.ok(!/script|onclick/.test(full.description), full.description)
})

test('a new order gets a number, the default group and its starting stage, and a history entry', async () => {
  const a = await createOrder({})
  const b = await createOrder({})
  assert.match(a.order_number, /^ZL-\d{4}-\d{4,}$/)
  assert.notEqual(a.order_number, b.order_number)
  assert.equal(a.stage_preset.id, preset.id)
  const start = preset.stages.find((s) => s.is_default)
  assert.equal(a.current_stage.id, start.id)
  assert.equal(a.current_stage.position, 1)
  assert.equal(a.status, 'active')
  assert.equal(a.stage_history.length, 1)
  assert.equal(a.stage_history[0].from_stage, null)
  assert.equal(a.stage_history[0].to_stage.name, start.name)
})

test('PUT is partial: fields not sent are kept, null clears, item ids survive edits', async () => {
  const order = await createOrder({
    deadline: '2026-05-01',
    description: '<p>Opis</p>',
    payment_method: 'cash',
    items: [
      { name: 'Blat', quantity: 1, unit_price: 100 },
      { name: 'Cokół', quantity: 2, unit_price: 50 },
    ],
  })
  const [blat, cokol] = order.items
  // The board's notes editor sends only the notes.
  let res = await as(owner, 'PUT', `companies/orders/${order.id}`, { internal_notes: '<p>Dzwonić przed 9</p>' })
  assert.equal(res.status, 200)
  assert.equal(res.body.title, 'Blat z granitu')
  assert.equal(res.body.deadline, '2026-05-01')
  assert.equal(res.body.items.length, 2)
  assert.equal(res.body.internal_notes, '<p>Dzwonić przed 9</p>')
  // Clearing is explicit.
  res = await as(owner, 'PUT', `companies/orders/${order.id}`, { deadline: null, payment_method: '' })
  assert.equal(res.body.deadline, null)
  assert.equal(res.body.payment_method, null)
  assert.equal(res.body.description, '<p>Opis</p>')
  // Edited rows keep their ids; a dropped row goes; a new row is added.
  res = await as(owner, 'PUT', `companies/orders/${order.id}`, {
    items: [
      { id: cokol.id, name: 'Cokół polerowany', quantity: 3, unit_price: 50 },
      { name: 'Montaż', quantity: 1, unit_price: 200 },
    ],
  })
  assert.equal(res.status, 200)
  assert.equal(res.body.items[0].id, cokol.id)
  assert.equal(res.body.items[0].name, 'Cokół polerowany')
  assert.ok(!res.body.items.some((i) => i.id === blat.id))
  assert.equal(res.body.net_total, '350.00')
  // An id of another order's item is refused.
  const other = await createOrder({ items: [{ name: 'Obcy', quantity: 1, unit_price: 1 }] })
  res = await as(owner, 'PUT', `companies/orders/${order.id}`, {
    items: [{ id: other.items[0].id, name: 'X', quantity: 1, unit_price: 1 }],
  })
  assert.equal(res.status, 422)
  assert.deepEqual(res.body.errors, { 'items.0.id': ['item-not-found'] })
  // The title cannot be cleared.
  res = await as(owner, 'PUT', `companies/orders/${order.id}`, { title: '' })
  assert.deepEqual(res.body.errors, { title: ['title-required'] })
})

test('a retried create with the same key makes one order and one customer', async () => {
  const key = randomUUID()
  const body = {
    title: 'Kabina prysznicowa',
    new_customer: { first_name: 'Zofia', last_name: 'Retry', email: 'zofia.retry@example.pl', is_company: false },
    items: [{ name: 'Szkło 8 mm', quantity: '2.5', unit_price: '460' }],
  }
  const customersBefore = Number(server.sql("SELECT COUNT(*) FROM customers WHERE last_name = 'Retry'"))
  assert.equal(customersBefore, 0)
  const first = await as(owner, 'POST', 'companies/orders', body, { 'Idempotency-Key': key })
  assert.equal(first.status, 201)
  assert.equal(first.body.customer.name, 'Zofia Retry')
  // The answer was lost; the client sends the same save again.
  const again = await as(owner, 'POST', 'companies/orders', body, { 'Idempotency-Key': key })
  assert.equal(again.status, 200)
  assert.equal(again.body.id, first.body.id)
  assert.equal(again.body.order_number, first.body.order_number)
  assert.equal(server.sql("SELECT COUNT(*) FROM customers WHERE last_name = 'Retry'"), '1')
  assert.equal(server.sql(`SELECT COUNT(*) FROM orders WHERE title = 'Kabina prysznicowa'`), '1')
  // Creating a customer needs customers/create.
  const manager = await signIn(server, 'manager@demo.kelvane.test')
  server.sql(
    `UPDATE roles SET permissions = json_set(permissions, '$.customers', json('["view"]')) WHERE name = 'Manager'`,
  )
  const refused = await as(manager, 'POST', 'companies/orders', {
    ...body,
    new_customer: { ...body.new_customer, last_name: 'Bez' },
  })
  assert.equal(refused.status, 403)
  assert.equal(server.sql("SELECT COUNT(*) FROM customers WHERE last_name = 'Bez'"), '0')
})

test('stages move orders; final stages complete, cancelling stages cancel, stages of other groups are refused', async () => {
  const order = await createOrder({})
  const ordinary = preset.stages.filter((s) => !s.is_final && !s.is_cancelled)
  const final = preset.stages.find((s) => s.is_final)
  const cancel = preset.stages.find((s) => s.is_cancelled)
  let res = await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: ordinary[1].id })
  assert.equal(res.status, 200)
  assert.equal(res.body.current_stage.position, 2)
  assert.equal(res.body.stage_history[0].from_stage.id, ordinary[0].id)
  assert.equal(res.body.stage_history[0].changed_by.first_name, 'Olga')

  const presets = (await as(owner, 'GET', 'companies/orders/stage-presets')).body.results
  const foreignStage = presets.find((p) => p.id !== preset.id).stages[0]
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: foreignStage.id })
  assert.equal(res.status, 422)
  assert.deepEqual(res.body.errors, { stage_id: ['stage-not-in-order-preset'] })

  res = await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: final.id })
  assert.equal(res.body.status, 'completed')
  assert.ok(res.body.completed_at_date)
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: ordinary[2].id })
  assert.equal(res.body.status, 'active')
  assert.equal(res.body.completed_at_date, null)
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: cancel.id })
  assert.equal(res.body.status, 'cancelled')
})

test('status rules: hold and resume, deposit gate, start anyway', async () => {
  const order = await createOrder({})
  let res = await as(owner, 'PATCH', `companies/orders/${order.id}/status`, { status: 'on_hold' })
  assert.equal(res.body.status, 'on_hold')
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/status`, { status: 'active' })
  assert.equal(res.body.status, 'active')
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/status`, { status: 'awaiting_advance' })
  assert.equal(res.status, 422)
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/status`, { status: 'completed' })
  assert.equal(res.body.status, 'completed')
  res = await as(owner, 'PATCH', `companies/orders/${order.id}/status`, { status: 'on_hold' })
  assert.deepEqual(res.body.errors, { status: ['order-closed'] })

  // An order that needs a deposit waits for it and starts on its own once it is paid.
  const gated = await createOrder({
    items: [{ name: 'Schody', quantity: 1, unit_price: '1000' }],
    required_advance_amount: '300.00',
  })
  assert.equal(gated.status, 'awaiting_advance')
  res = await as(owner, 'PATCH', `companies/orders/${gated.id}/status`, { status: 'active' })
  assert.deepEqual(res.body.errors, { status: ['advance-required'] })
  res = await as(owner, 'POST', `companies/orders/${gated.id}/start-production`, { force: false })
  assert.deepEqual(res.body.errors, { force: ['advance-not-paid'] })
  res = await as(owner, 'POST', `companies/orders/${gated.id}/payments`, {
    type: 'advance',
    amount: '100.00',
    paid_at: '2026-03-01',
  })
  assert.equal(res.body.status, 'awaiting_advance')
  res = await as(owner, 'POST', `companies/orders/${gated.id}/payments`, {
    type: 'advance',
    amount: '200.00',
    paid_at: '2026-03-02',
  })
  assert.equal(res.body.status, 'active')
  assert.equal(res.body.advance_amount, '300.00')

  const forced = await createOrder({ required_advance_amount: '50' })
  res = await as(owner, 'POST', `companies/orders/${forced.id}/start-production`, { force: true })
  assert.equal(res.body.status, 'active')
  res = await as(owner, 'POST', `companies/orders/${forced.id}/start-production`, { force: true })
  assert.deepEqual(res.body.errors, { status: ['order-not-awaiting-advance'] })
})

test('payments drive paid, remaining and payment status', async () => {
  const order = await createOrder({ items: [{ name: 'Blat', quantity: 1, unit_price: '100.00', vat_rate: 'VAT_23' }] })
  const pay = (type, amount) =>
    as(owner, 'POST', `companies/orders/${order.id}/payments`, {
      type,
      amount,
      paid_at: '2026-04-01',
      payment_method: 'cash',
    })
  const steps = [
    ['advance', '23.01', 'partially_paid', '23.01', '99.99'],
    ['payment', '99.99', 'paid', '123.00', '0.00'],
    ['payment', '0.01', 'overpaid', '123.01', '-0.01'],
    ['refund', '123.01', 'refunded', '0.00', '123.00'],
  ]
  for (const [type, amount, status, paid, remaining] of steps) {
    const res = await pay(type, amount)
    assert.equal(res.status, 201, JSON.stringify(res.body))
    assert.deepEqual(
      [res.body.payment_status, res.body.paid_amount, res.body.remaining_amount],
      [status, paid, remaining],
      `${type} ${amount}`,
    )
  }
  const bad = await as(owner, 'POST', `companies/orders/${order.id}/payments`, {
    type: 'gift',
    amount: '0',
    reference: 'x'.repeat(256),
  })
  assert.equal(bad.status, 422)
  assert.deepEqual(bad.body.errors, {
    type: ['type-invalid'],
    amount: ['amount-min'],
    paid_at: ['date-required'],
    reference: ['reference-too-long'],
  })
  const huge = await pay('payment', '1000000000000.00')
  assert.deepEqual(huge.body.errors, { amount: ['amount-max'] })
})

test('team: assignable users are the company members; outsiders are refused', async () => {
  const order = await createOrder({})
  const users = (await as(owner, 'GET', 'companies/orders/assignable-users')).body.results
  const wiktor = users.find((u) => u.first_name === 'Wiktor')
  let res = await as(owner, 'POST', `companies/orders/${order.id}/assignees`, { user_id: wiktor.id, role: 'Monter' })
  assert.equal(res.status, 201)
  assert.deepEqual(
    res.body.assignees.map((a) => [a.user.first_name, a.role]),
    [['Wiktor', 'Monter']],
  )
  res = await as(owner, 'POST', `companies/orders/${order.id}/assignees`, { user_id: 999999 })
  assert.deepEqual(res.body.errors, { user_id: ['user-not-found'] })
})

test("another company's order is not found, for reads and writes", async () => {
  const theirs = await api(server, 'POST', 'companies/orders', {
    token: owner.token,
    companyId: secondCompanyId,
    body: { title: 'Obce zlecenie' },
  })
  assert.equal(theirs.status, 201)
  for (const [method, path, body] of [
    ['GET', '', undefined],
    ['PUT', '', { title: 'Przejęte' }],
    ['PATCH', '/stage', { stage_id: theirs.body.current_stage.id }],
    ['PATCH', '/status', { status: 'on_hold' }],
    ['POST', '/payments', { type: 'payment', amount: 1, paid_at: '2026-01-01' }],
    ['GET', '/files/1', undefined],
  ]) {
    const res = await as(owner, method, `companies/orders/${theirs.body.id}${path}`, body)
    assert.equal(res.status, 404, `${method} ${path}`)
  }
  // Its stage cannot be borrowed either.
  const mine = await createOrder({})
  const res = await as(owner, 'PATCH', `companies/orders/${mine.id}/stage`, { stage_id: theirs.body.current_stage.id })
  assert.equal(res.status, 422)
  assert.equal(server.sql(`SELECT title FROM orders WHERE id = ${theirs.body.id}`), 'Obce zlecenie')
})

test('permissions per action: a worker may look but not change', async () => {
  const order = await createOrder({})
  assert.equal((await as(worker, 'GET', 'companies/orders')).status, 200)
  assert.equal((await as(worker, 'GET', `companies/orders/${order.id}`)).status, 200)
  for (const [method, path, body] of [
    ['POST', 'companies/orders', { title: 'X' }],
    ['PUT', `companies/orders/${order.id}`, { title: 'X' }],
    ['PATCH', `companies/orders/${order.id}/stage`, { stage_id: 1 }],
    ['PATCH', `companies/orders/${order.id}/status`, { status: 'on_hold' }],
    ['POST', `companies/orders/${order.id}/start-production`, { force: true }],
    ['POST', `companies/orders/${order.id}/payments`, { type: 'payment', amount: 1, paid_at: '2026-01-01' }],
    ['POST', `companies/orders/${order.id}/assignees`, { user_id: 1 }],
    ['POST', `companies/orders/${order.id}/files`, { uploads: [] }],
  ]) {
    const res = await as(worker, method, path, body)
    assert.equal(res.status, 403, `${method} ${path}`)
  }
  assert.equal((await api(server, 'GET', 'companies/orders', { token: worker.token })).status >= 400, true)
})

test('the customer delete check counts orders', async () => {
  const customer = await as(owner, 'POST', 'companies/customers', {
    first_name: 'Ida',
    last_name: 'Powiązana',
    is_company: false,
  })
  await createOrder({ customer_id: customer.body.id })
  const usage = await as(owner, 'GET', `companies/customers/${customer.body.id}/usage`)
  assert.equal(usage.body.orders_count, 1)
  const del = await as(owner, 'DELETE', `companies/customers/${customer.body.id}/delete`)
  assert.equal(del.status, 409)
  assert.equal(del.body.message, 'customer-has-related-records')
})

test('live events arrive only after the write committed, on the company and the order channel', async () => {
  const order = await createOrder({})
  const pusher = connectPusher(
    server,
    jsonAuthorizer(server, () => owner.token),
  )
  clients.push(pusher)
  await waitFor(pusher.connection, 'connected')
  const company = pusher.subscribe(`private-company.${owner.companyId}.production`)
  const own = pusher.subscribe(`private-order.${order.id}.production`)
  // Listen for both answers before awaiting either, so neither is missed.
  const answers = [subscription(company), subscription(own)]
  assert.deepEqual(await Promise.all(answers), [{ ok: true }, { ok: true }])
  const seen = []
  company.bind('.production.updated', (e) => seen.push(['company', e]))
  own.bind('.production.updated', (e) => seen.push(['order', e]))

  // A refused write publishes nothing.
  await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: 999999 })
  await as(owner, 'POST', `companies/orders/${order.id}/payments`, { type: 'payment', amount: 0 })
  await new Promise((r) => setTimeout(r, 300))
  assert.deepEqual(seen, [])

  // When the event arrives the change is already readable.
  const target = preset.stages.filter((s) => !s.is_final && !s.is_cancelled)[1]
  const arrived = new Promise((ok) =>
    own.bind('.production.updated', async (e) => {
      const now = await as(owner, 'GET', `companies/orders/${order.id}`)
      ok({ e, stage: now.body.current_stage.id })
    }),
  )
  await as(owner, 'PATCH', `companies/orders/${order.id}/stage`, { stage_id: target.id })
  const { e, stage } = await arrived
  assert.deepEqual(e, { action: 'stage.changed', title: 'Blat z granitu' })
  assert.equal(stage, target.id)
  await new Promise((r) => setTimeout(r, 200))
  assert.ok(seen.some(([ch, ev]) => ch === 'company' && ev.action === 'stage.changed' && ev.order_id === order.id))

  // Another company's members cannot listen to the order.
  const theirs = await api(server, 'POST', 'companies/orders', {
    token: owner.token,
    companyId: secondCompanyId,
    body: { title: 'Obce' },
  })
  const outsider = connectPusher(
    server,
    jsonAuthorizer(server, () => worker.token),
  )
  clients.push(outsider)
  await waitFor(outsider.connection, 'connected')
  const refused = await subscription(outsider.subscribe(`private-order.${theirs.body.id}.production`))
  assert.equal(refused.ok, false)
})

test('the order sheet and the hand-over protocol are real PDFs with Polish text, for members only', async () => {
  const { execFileSync } = await import('node:child_process')
  const order = await createOrder({
    title: 'Schody z łupka — Łódź',
    description: '<p>Montaż <strong>żółtych</strong> listew</p><script>x</script>',
    items: Array.from({ length: 70 }, (_, i) => ({ name: `Stopień ${i + 1} źdźbło`, quantity: 1, unit_price: '10' })),
  })
  for (const [path, heading] of [
    ['pdf', 'Zlecenie'],
    ['handover-pdf', 'Protokół odbioru'],
  ]) {
    const res = await fetch(`${server.url}/api/companies/orders/${order.id}/${path}?disposition=inline`, {
      headers: { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(owner.companyId) },
    })
    assert.equal(res.status, 200)
    assert.equal(res.headers.get('content-type'), 'application/pdf')
    const pdf = Buffer.from(await res.arrayBuffer())
    const text = execFileSync('pdftotext', ['-layout', '-', '-'], { input: pdf, encoding: 'utf8' })
    assert.ok(text.includes(`${heading} ${order.order_number}`), text.slice(0, 300))
    assert.ok(text.includes('Schody z łupka — Łódź'))
    assert.ok(text.includes('Stopień 70 źdźbło'), 'the long item list continues on the next page')
    assert.ok((text.match(/\f/g) ?? []).length >= 1, 'more than one page')
    if (path === 'pdf') assert.ok(text.includes('Montaż żółtych listew') && !text.includes('<script'))
  }
  const other = await api(server, 'GET', `companies/orders/${order.id}/pdf`, {
    token: owner.token,
    companyId: secondCompanyId,
  })
  assert.equal(other.status, 404)
})

test('files: attached from the temporary upload, type-checked, served to the company only', async () => {
  const order = await createOrder({})
  const upload = async (name, bytes) => {
    const fd = new FormData()
    const uuid = randomUUID()
    fd.append('file', new Blob([bytes]), name)
    fd.append('uuid', uuid)
    const res = await fetch(`${server.url}/api/uploads`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${owner.token}` },
      body: fd,
    })
    assert.equal(res.status, 201)
    return uuid
  }
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(32)])
  const good = await upload('szkic.png', png)
  let res = await as(owner, 'POST', `companies/orders/${order.id}/files`, {
    uploads: [good],
    collection: 'order_images',
  })
  assert.equal(res.status, 201)
  assert.equal(res.body.images.length, 1)
  const file = res.body.images[0]
  const fake = await upload('faktura.pdf', '<html><script>alert(1)</script></html>')
  res = await as(owner, 'POST', `companies/orders/${order.id}/files`, { uploads: [fake] })
  assert.deepEqual(res.body.errors, { files: ['file-content-mismatch'] })
  const exe = await upload('setup.exe', 'MZ')
  res = await as(owner, 'POST', `companies/orders/${order.id}/files`, { uploads: [exe] })
  assert.deepEqual(res.body.errors, { files: ['file-type-not-allowed'] })
  // Someone else's temporary upload cannot be attached.
  res = await as(worker, 'POST', `companies/orders/${order.id}/files`, { uploads: [good] })
  assert.equal(res.status, 403)

  const get = (who, company) =>
    fetch(`${server.url}/api/companies/orders/${order.id}/files/${file.id}`, {
      headers: { Authorization: `Bearer ${who.token}`, 'X-Company-Id': String(company) },
    })
  const mine = await get(owner, owner.companyId)
  assert.equal(mine.status, 200)
  assert.equal(mine.headers.get('x-content-type-options'), 'nosniff')
  assert.equal((await get(owner, secondCompanyId)).status, 404)
  assert.equal((await fetch(`${server.url}/api/companies/orders/${order.id}/files/${file.id}`)).status, 401)
  res = await as(owner, 'DELETE', `companies/orders/${order.id}/files/${file.id}`)
  assert.equal(res.status, 204)
  assert.equal((await get(owner, owner.companyId)).status, 404)
})
