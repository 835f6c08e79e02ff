// Suppliers, restocking orders, receipts into stock and low-stock suggestions against the
// real server binary.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { call, signIn, startServer, demo } from './server_harness.mjs'

let server
let owner
let worker
let second

const as = (who, method, path, body, headers) =>
  call(server, method, path, { token: who.token, companyId: who.companyId, body, headers })
const stockOf = (id) => Number(server.sql(`SELECT quantity FROM inventory_items WHERE id = ${id}`))
const itemId = (name) => Number(server.sql(`SELECT id FROM inventory_items WHERE name = '${name}'`))
const supplierId = (name) => Number(server.sql(`SELECT id FROM suppliers WHERE name = '${name}'`))

const MDF = 'Płyta MDF 18 mm 2800×2070'
const SKLEJKA = 'Sklejka brzozowa 18 mm'

async function newOrder(lines, supplier = supplierId('Drewbud Tartak Białowieża')) {
  const r = await as(owner, 'POST', 'companies/restocking/orders', { supplier_id: supplier, items: lines })
  assert.equal(r.status, 201, JSON.stringify(r.body))
  return r.body
}

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  second = { ...owner, companyId: list.find((c) => c.name === 'Second Workshop').id }
})

after(async () => {
  await server?.stop()
})

test('the status machine decides edit, send, cancel, receive and return by status', async () => {
  const allowed = {
    edit: ['draft', 'pending_approval'],
    send: ['draft', 'pending_approval'],
    cancel: ['draft', 'pending_approval', 'sent', 'confirmed'],
    receive: ['sent', 'confirmed', 'partially_received'],
    return: ['partially_received', 'received'],
  }
  const statuses = [
    'draft',
    'pending_approval',
    'sent',
    'confirmed',
    'partially_received',
    'received',
    'cancelled',
    'rejected',
  ]
  const line = { inventory_item_id: itemId(SKLEJKA), quantity_ordered: 2, unit_cost: 10 }
  const attempt = {
    edit: (o) => as(owner, 'PUT', `companies/restocking/orders/${o.id}`, { items: [line] }),
    send: (o) =>
      as(owner, 'PATCH', `companies/restocking/orders/${o.id}/send`, { email: 'a@b.pl', subject: 'Zamówienie' }),
    cancel: (o) => as(owner, 'PATCH', `companies/restocking/orders/${o.id}/cancel`, {}),
    receive: (o) =>
      as(owner, 'PATCH', `companies/restocking/orders/${o.id}/receive`, {
        items: [{ order_item_id: o.items[0].id, quantity_received: 0 }],
      }),
    // A zero quantity is refused for what it is (422) wherever returns are allowed at all.
    return: (o) =>
      as(owner, 'POST', `companies/restocking/orders/${o.id}/returns`, {
        items: [{ order_item_id: o.items[0].id, quantity: 0 }],
      }),
  }
  const flags = {
    edit: 'is_editable',
    send: 'can_be_sent',
    cancel: 'can_be_cancelled',
    receive: 'can_be_received',
    return: 'can_be_returned',
  }
  for (const status of statuses) {
    for (const action of Object.keys(allowed)) {
      const o = await newOrder([line])
      server.sql(`UPDATE restocking_orders SET status = '${status}' WHERE id = ${o.id}`)
      const shown = await as(owner, 'GET', `companies/restocking/orders/${o.id}`)
      const ok = allowed[action].includes(status)
      assert.equal(shown.body[flags[action]], ok, `${flags[action]} of ${status}`)
      const r = await attempt[action](o)
      if (ok) assert.notEqual(r.status, 409, `${action} from ${status}: ${JSON.stringify(r.body)}`)
      else assert.equal(r.status, 409, `${action} from ${status} must be refused`)
    }
  }
})

test('receipts add stock exactly once; partial receipts, limits and returns keep the quantities', async () => {
  const item = itemId(MDF)
  const start = stockOf(item)
  const o = await newOrder(
    [{ inventory_item_id: item, quantity_ordered: 10, unit_cost: 139 }],
    supplierId('Płytex Dystrybucja Sp. z o.o.'),
  )
  const lineId = o.items[0].id
  assert.equal(
    (
      await as(owner, 'PATCH', `companies/restocking/orders/${o.id}/send`, {
        email: 'handel@plytex.example.pl',
        subject: 'Zamówienie',
      })
    ).status,
    200,
  )

  const receive = (q, key) =>
    as(
      owner,
      'PATCH',
      `companies/restocking/orders/${o.id}/receive`,
      {
        items: [{ order_item_id: lineId, quantity_received: q, discrepancy_type: 'shortage', notes: ' brak ' }],
        notes: 'Dostawa 1',
      },
      key ? { 'Idempotency-Key': key } : {},
    )
  const first = await receive(4, 'k-1')
  assert.equal(first.status, 200, JSON.stringify(first.body))
  assert.equal(first.body.order_status, 'partially_received')
  assert.equal(first.body.delivery.items[0].order_item_id, lineId)
  // The same submit again answers the same delivery and moves nothing.
  const again = await receive(4, 'k-1')
  assert.deepEqual(again.body, first.body)
  assert.equal(stockOf(item), start + 4)

  // More than remains (6) is refused and moves nothing.
  const over = await receive(7, 'k-2')
  assert.equal(over.status, 422)
  assert.deepEqual(over.body.errors['items.0.quantity_received'], ['receive-quantity-invalid'])
  assert.equal(stockOf(item), start + 4)

  const rest = await receive(6, 'k-3')
  assert.equal(rest.body.order_status, 'received')
  assert.equal(stockOf(item), start + 10)
  const done = await as(owner, 'GET', `companies/restocking/orders/${o.id}`)
  assert.equal(done.body.items[0].remaining_quantity, 0)
  assert.equal(done.body.items[0].is_fully_received, true)
  assert.equal(done.body.can_be_received, false)

  // Returns take the goods out again, counting earlier returns against the receipt.
  const ret = (q, key) =>
    as(
      owner,
      'POST',
      `companies/restocking/orders/${o.id}/returns`,
      { items: [{ order_item_id: lineId, quantity: q, reason: 'damaged' }] },
      { 'Idempotency-Key': key },
    )
  const r1 = await ret(3, 'r-1')
  assert.equal(r1.status, 201)
  assert.match(r1.body.return_number, /^ZW\/\d{4}$/)
  assert.deepEqual((await ret(3, 'r-1')).body, r1.body)
  assert.equal(stockOf(item), start + 7)
  const tooMany = await ret(8, 'r-2')
  assert.equal(tooMany.status, 422)
  assert.equal(tooMany.body.message, 'return-quantity-exceeds-received')
  assert.equal(stockOf(item), start + 7)
  const movements = server.sql(
    `SELECT kind || ':' || quantity FROM inventory_movements WHERE reference_type = 'restock-order' AND reference_id = ${o.id} ORDER BY id`,
  )
  assert.deepEqual(movements.split('\n'), ['receipt:4', 'receipt:6', 'return:-3'])
})

test('a proposed substitute blocks only its own line; accepting it as a new item stocks that item', async () => {
  const o = await newOrder([
    { inventory_item_id: itemId(SKLEJKA), quantity_ordered: 5 },
    { item_name: 'Płyta dębowa 30 mm', quantity_ordered: 2 },
  ])
  server.sql(`UPDATE restocking_orders SET status = 'confirmed' WHERE id = ${o.id}`)
  server.sql(
    `UPDATE restocking_order_items SET substitute_status = 'proposed', substitute_name = 'Płyta jesionowa 30 mm', substitute_unit_cost_e4 = 5000000 WHERE id = ${o.items[1].id}`,
  )
  const [plain, swapped] = o.items
  const url = `companies/restocking/orders/${o.id}`
  const blocked = await as(owner, 'PATCH', `${url}/receive`, {
    items: [{ order_item_id: swapped.id, quantity_received: 1 }],
  })
  assert.equal(blocked.status, 422)
  assert.equal(blocked.body.message, 'unresolved-substitute')
  const other = await as(owner, 'PATCH', `${url}/receive`, {
    items: [{ order_item_id: plain.id, quantity_received: 5 }],
  })
  assert.equal(other.body.order_status, 'partially_received')

  assert.equal(
    (await as(owner, 'PATCH', `${url}/items/${swapped.id}/substitute/accept`, { create_inventory_item: true })).status,
    200,
  )
  const after = await as(owner, 'GET', url)
  const line = after.body.items[1]
  assert.equal(line.substitute_status, 'accepted')
  assert.equal(line.item_name, 'Płyta jesionowa 30 mm')
  assert.equal(line.original_item_name, 'Płyta dębowa 30 mm')
  assert.equal(line.unit_cost, 500)
  assert.equal((await as(owner, 'PATCH', `${url}/items/${swapped.id}/substitute/reject`)).status, 409)
  const full = await as(owner, 'PATCH', `${url}/receive`, {
    items: [{ order_item_id: swapped.id, quantity_received: 2 }],
  })
  assert.equal(full.body.order_status, 'received')
  assert.equal(stockOf(line.inventory_item_id), 2)
})

test('sending mails the order with its PDF and a portal link; line breaks in the headers are refused', async () => {
  const o = await newOrder([{ inventory_item_id: itemId(SKLEJKA), quantity_ordered: 3, unit_cost: 189 }])
  const url = `companies/restocking/orders/${o.id}/send`
  for (const [body, field] of [
    [{ email: 'a@b.pl', subject: 'X\r\nBcc: evil@x.pl' }, 'subject'],
    [{ email: 'a@b.pl\nBcc: evil@x.pl', subject: 'X' }, 'email'],
    [{ email: 'nie-adres', subject: 'X' }, 'email'],
    [{ email: 'a@b.pl' }, 'subject'],
  ]) {
    const r = await as(owner, 'PATCH', url, body)
    assert.equal(r.status, 422)
    assert.ok(r.body.errors[field], JSON.stringify(r.body))
  }
  assert.equal((await as(owner, 'GET', `companies/restocking/orders/${o.id}`)).body.status, 'draft')
  const sent = await as(owner, 'PATCH', url, {
    email: 'biuro@drewbud.example.pl',
    subject: `Zamówienie ${o.order_number}`,
  })
  assert.equal(sent.status, 200)
  const mail = server.outbox('biuro@drewbud.example.pl').find((m) => m.data.order_id === o.id)
  assert.equal(mail.kind, 'restocking-order')
  assert.equal(mail.subject, `Zamówienie ${o.order_number}`)
  assert.match(mail.body, /\/supplier-portal\/[0-9a-f]{64}/)
  const pdf = Buffer.from(mail.data.attachments[0].content_base64, 'base64')
  assert.equal(pdf.subarray(0, 5).toString(), '%PDF-')
  assert.equal(pdf.length, mail.data.attachments[0].size)
  const shown = await as(owner, 'GET', `companies/restocking/orders/${o.id}`)
  assert.equal(shown.body.status, 'sent')
  assert.ok(shown.body.sent_at)
  assert.deepEqual(
    shown.body.status_history.map((h) => `${h.from_status}>${h.to_status}`),
    ['draft>sent', 'null>draft'],
  )
})

test('low stock suggests the first-choice supplier; generating drafts once, then nothing new', async () => {
  const item = itemId(SKLEJKA)
  const drewbud = supplierId('Drewbud Tartak Białowieża')
  // A minimum above the stock, set on the supplier's link.
  assert.equal(
    (
      await as(owner, 'PUT', `companies/suppliers/${drewbud}/item-link/${item}`, {
        min_stock_level: 40,
        reorder_quantity: 2,
      })
    ).status,
    200,
  )
  const low = await as(owner, 'GET', 'companies/restocking/low-stock')
  const row = low.body.items.find((i) => i.inventory_item_id === item)
  assert.equal(row.deficit, 40 - stockOf(item))
  assert.equal(row.suppliers[0].id, drewbud)

  // The earlier tests left drafts at Drewbud; start from none.
  server.sql(`UPDATE restocking_orders SET status = 'cancelled' WHERE supplier_id = ${drewbud} AND status = 'draft'`)
  const preview = await as(owner, 'GET', 'companies/restocking/orders/auto-generate/preview')
  const p = preview.body.items.find((i) => i.inventory_item_id === item)
  assert.equal(p.suggested_supplier_id, drewbud)
  // The larger of the deficit and the reorder quantity.
  assert.equal(p.suggested_quantity, p.deficit)

  const made = await as(owner, 'POST', 'companies/restocking/orders/auto-generate', {
    items: [{ inventory_item_id: item, supplier_id: drewbud, quantity: p.suggested_quantity }],
  })
  assert.deepEqual(made.body, { orders_created: 1, orders_updated: 0, orders_unchanged: 0 })
  const again = await as(owner, 'POST', 'companies/restocking/orders/auto-generate', {
    items: [{ inventory_item_id: item, supplier_id: drewbud, quantity: 1 }],
  })
  assert.deepEqual(again.body, { orders_created: 0, orders_updated: 0, orders_unchanged: 1 })
  const drafts = (await as(owner, 'GET', 'companies/restocking/orders/auto-generate/preview')).body.open_drafts
  const draft = drafts.find((d) => d.supplier_id === drewbud)
  assert.deepEqual(draft.inventory_item_ids, [item])
  const order = await as(owner, 'GET', `companies/restocking/orders?filters=&status=draft&supplier_id=${drewbud}`)
  assert.equal(order.body.results[0].generation_reason, 'low_stock_auto')
  const events = await as(owner, 'GET', 'companies/restocking/events?type=auto_generated')
  assert.equal(events.body.results[0].order.order_number, draft.order_number)
})

test('suppliers: validation, delete refused with active orders, permissions and company scoping', async () => {
  const bad = await as(owner, 'POST', 'companies/suppliers', {
    name: ' ',
    email: 'x',
    status: 'gone',
    contacts: [{ email: 'y' }],
  })
  assert.equal(bad.status, 422)
  assert.deepEqual(bad.body.errors.name, ['supplier-name-is-required'])
  assert.deepEqual(bad.body.errors.status, ['invalid-supplier-status'])
  assert.deepEqual(bad.body.errors['contacts.0.name'], ['contact-name-is-required'])
  assert.deepEqual(bad.body.errors['contacts.0.email'], ['invalid-contact-email'])
  assert.ok(bad.body.errors.email)

  const made = await as(owner, 'POST', 'companies/suppliers', {
    name: 'Stal-Hurt Radom',
    email: 'biuro@stalhurt.example.pl',
  })
  assert.equal(made.status, 201)
  assert.equal(made.body.phone_code, '48')
  assert.equal(made.body.status, 'active')
  const kept = await as(owner, 'PUT', `companies/suppliers/${made.body.id}`, { city: 'Radom' })
  assert.equal(kept.body.email, 'biuro@stalhurt.example.pl')
  assert.equal(kept.body.city, 'Radom')
  const found = await as(owner, 'GET', `companies/suppliers?search=${encodeURIComponent('stal-hurt')}`)
  assert.deepEqual(
    found.body.results.map((s) => s.id),
    [made.body.id],
  )

  // The product and order counts the list sorts by stay equal to the counted ones.
  for (const [sort, field] of [
    ['products', 'products_count'],
    ['orders', 'orders_count'],
  ]) {
    for (const dir of ['asc', 'desc']) {
      const res = await as(owner, 'GET', `companies/suppliers?sort_by=${sort}&sort_dir=${dir}&limit=100`)
      assert.equal(res.status, 200)
      const sign = dir === 'asc' ? 1 : -1
      const expected = [...res.body.results].sort((a, b) => sign * (a[field] - b[field] || a.id - b.id))
      assert.deepEqual(
        res.body.results.map((r) => r.id),
        expected.map((r) => r.id),
        `${sort} ${dir}`,
      )
    }
  }
  const upper = await as(owner, 'GET', `companies/suppliers?search=${encodeURIComponent('STAL-HURT RAD')}`)
  assert.ok(upper.body.results.some((r) => r.id === made.body.id))

  const granex = supplierId('Granex Strzegom Sp. z o.o.')
  const refused = await as(owner, 'DELETE', `companies/suppliers/${granex}`)
  assert.equal(refused.status, 409)
  assert.equal(refused.body.active_orders, 1)
  assert.equal((await as(owner, 'DELETE', `companies/suppliers/${made.body.id}`)).status, 204)

  // Without the suppliers right: nothing.
  assert.equal((await as(worker, 'GET', 'companies/suppliers')).status, 403)
  assert.equal((await as(worker, 'GET', 'companies/restocking/low-stock')).status, 403)

  // The second workshop sees its own supplier only and none of the first one's records.
  assert.equal((await as(second, 'POST', 'companies/suppliers', { name: 'Hurtownia Szkła Tafla' })).status, 201)
  const theirs = await as(second, 'GET', 'companies/suppliers')
  assert.deepEqual(
    theirs.body.results.map((s) => s.name),
    ['Hurtownia Szkła Tafla'],
  )
  assert.equal((await as(second, 'GET', `companies/suppliers/${granex}`)).status, 404)
  const order = Number(
    server.sql(`SELECT id FROM restocking_orders WHERE status = 'sent' AND company_id = ${owner.companyId} LIMIT 1`),
  )
  assert.equal((await as(second, 'GET', `companies/restocking/orders/${order}`)).status, 404)
  assert.equal((await as(second, 'PATCH', `companies/restocking/orders/${order}/cancel`, {})).status, 404)
  const tafla = theirs.body.results[0].id
  const foreign = await as(second, 'POST', `companies/suppliers/${tafla}/link-items`, {
    items: [{ inventory_item_id: itemId(MDF) }],
  })
  assert.equal(foreign.status, 422)
  assert.deepEqual(foreign.body.errors['items.0.inventory_item_id'], ['inventory-item-not-found'])
  const order2 = await as(second, 'POST', 'companies/restocking/orders', {
    supplier_id: granex,
    items: [{ item_name: 'x', quantity_ordered: 1 }],
  })
  assert.deepEqual(order2.body.errors.supplier_id, ['supplier-not-found'])
})

test('link invitations: a code to pass on, accepted once by the other company', async () => {
  const tafla = server.sql("SELECT id FROM suppliers WHERE name = 'Hurtownia Szkła Tafla'")
  const inv = await as(second, 'POST', `companies/suppliers/${tafla}/link-invitations`, {
    email: 'biuro@tafla.example.pl',
    message: 'Zapraszamy',
  })
  assert.equal(inv.status, 201)
  assert.match(inv.body.code, /^[A-HJ-NP-Z2-9]{10}$/)
  const days = (Date.parse(inv.body.expires_at) - Date.parse(inv.body.created_at)) / 86400000
  assert.equal(days, 30)
  assert.equal(server.outbox('biuro@tafla.example.pl').at(-1).data.code, inv.body.code)
  assert.equal(
    (await as(second, 'POST', `companies/suppliers/${tafla}/link-invitations`, {})).body.message,
    'invitation-already-pending',
  )

  // Own company, a partial code and an unknown code resolve to nothing usable.
  assert.equal(
    (await as(second, 'POST', 'companies/suppliers/link-invitations/resolve', { token_or_code: inv.body.code })).body
      .message,
    'cannot-link-own-company',
  )
  assert.equal(
    (
      await as(owner, 'POST', 'companies/suppliers/link-invitations/resolve', {
        token_or_code: inv.body.code.slice(0, 6),
      })
    ).status,
    404,
  )
  const seen = await as(owner, 'POST', 'companies/suppliers/link-invitations/resolve', {
    token_or_code: inv.body.code.toLowerCase(),
  })
  assert.equal(seen.body.initiated_by, 'client')
  assert.equal(seen.body.code, null)
  // The shop floor cannot tie its company to another one.
  assert.equal(
    (await as(worker, 'POST', 'companies/suppliers/link-invitations/accept', { token_or_code: inv.body.code })).status,
    403,
  )
  assert.equal(
    (await as(owner, 'POST', 'companies/suppliers/link-invitations/accept', { token_or_code: inv.body.code })).status,
    200,
  )
  assert.equal(
    (await as(owner, 'POST', 'companies/suppliers/link-invitations/accept', { token_or_code: inv.body.code })).status,
    404,
  )
  const linked = await as(second, 'GET', `companies/suppliers/${tafla}`)
  assert.equal(linked.body.linked_company.id, owner.companyId)
  assert.equal(
    (await as(second, 'POST', `companies/suppliers/${tafla}/link-invitations`, {})).body.message,
    'supplier-already-linked',
  )
  assert.equal((await as(second, 'DELETE', `companies/suppliers/${tafla}/link`)).status, 200)
})
