// Stored cut plans against the real server binary: storage, the conflict check
// of concurrent saves, company checks on links, the offcut hand-over.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { call, demo, signIn as harnessSignIn, startServer } from './server_harness.mjs'

let server
let owner
let manager
let worker
let secondCompanyId

const api = (method, path, opts) => call(server, method, path, opts)
const as = (who, method, path, body, companyId = who.companyId) =>
  api(method, path, { token: who.token, companyId, body })

const sheet = {
  n: 1,
  stockId: 1,
  name: 'Płyta',
  W: 1000,
  H: 500,
  mat: 'wood',
  price: 38,
  grain: 'x',
  kerf: 0,
  trim: 0,
  free: [],
  shelves: [],
  parts: [],
  cuts: [],
  manual: false,
  area: 500000,
  used: 120000,
  rem: [
    { x: 0, y: 200, w: 600, h: 300 },
    { x: 600, y: 0, w: 400, h: 500 },
  ],
  remArea: 380000,
  cutLen: 1100,
  cost: 19,
  edge: 0,
}
const body = (extra = {}) => ({
  name: 'Kuchnia Nowak',
  payload: {
    name: 'Kuchnia Nowak',
    stock: [{ id: 1, name: 'Płyta dąb', price: 38, typeId: null }],
    parts: [],
    sheets: [sheet],
  },
  part_count: 3,
  sheet_count: 1,
  total_cost: 19,
  waste_percent: 76,
  primary_material: 'wood',
  primary_sheet_size: '1000×500',
  customer_id: null,
  order_id: null,
  quote_id: null,
  ...extra,
})

before(async () => {
  server = await startServer()
  owner = await harnessSignIn(server, demo.owner)
  manager = await harnessSignIn(server, demo.manager)
  worker = await harnessSignIn(server, demo.worker)
  const companies = await api('GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  assert.ok(secondCompanyId)
})

after(async () => {
  await server?.stop()
})

test('demo plans are listed with thumbnails, links and the sample figures', async () => {
  const r = await as(owner, 'GET', 'companies/cute-plans?limit=25&sort_by=updated_at&sort_dir=desc')
  assert.equal(r.status, 200)
  assert.ok(r.body.total_results >= 4)
  const sample = r.body.results.find((p) => p.name === 'Przykład: szafki kuchenne')
  assert.ok(sample, 'the sample plan is seeded')
  assert.equal(sample.sheet_count, 3)
  assert.equal(sample.part_count, 39)
  assert.equal(sample.waste_percent.toFixed(1), '25.5')
  assert.equal(sample.total_cost.toFixed(2), '820.12')
  assert.equal(sample.preview_sheet.n, 1)
  assert.equal(sample.primary_sheet_size, '2800×2070')
  assert.ok(
    r.body.results.some((p) => p.order?.order_number && p.customer),
    'plans of demo orders',
  )
  assert.equal(r.body.results[0].payload, undefined, 'lists carry no payload')

  const filters = await as(owner, 'GET', 'companies/cute-plans/filters')
  assert.equal(filters.status, 200)
  assert.ok(filters.body.orders.length >= 1)
  const byOrder = await as(owner, 'GET', `companies/cute-plans?order_id=${filters.body.orders[0].id}`)
  assert.ok(byOrder.body.results.every((p) => p.order.id === filters.body.orders[0].id))

  const stone = await as(owner, 'GET', 'companies/cute-plans?material=stone')
  assert.ok(stone.body.results.length >= 1)
  assert.ok(stone.body.results.every((p) => p.primary_material === 'stone'))
  // Whitelisted filters and sorts; LIKE wildcards are plain text.
  assert.equal((await as(owner, 'GET', 'companies/cute-plans?material=wood%27--')).status, 422)
  assert.equal((await as(owner, 'GET', 'companies/cute-plans?sort_by=payload')).status, 422)
  assert.equal((await as(owner, 'GET', 'companies/cute-plans?search=%25')).body.total_results, 0)
  const found = await as(owner, 'GET', `companies/cute-plans?search=${encodeURIComponent('szafki')}`)
  assert.ok(found.body.results.some((p) => p.name === 'Przykład: szafki kuchenne'))
})

test('create, load, save twice, duplicate and delete', async () => {
  const created = await as(manager, 'POST', 'companies/cute-plans', body())
  assert.equal(created.status, 201)
  const id = created.body.id
  assert.equal(created.body.version, 1)

  const loaded = await as(owner, 'GET', `companies/cute-plans/${id}`)
  assert.equal(loaded.status, 200)
  assert.deepEqual(loaded.body.payload.sheets[0].rem, sheet.rem)
  assert.equal(loaded.body.created_by.first_name.length > 0, true)
  assert.deepEqual(loaded.body.exported_remnants, [])

  const saved = await as(manager, 'PUT', `companies/cute-plans/${id}`, body({ name: 'Kuchnia 2', version: 1 }))
  assert.equal(saved.status, 200)
  assert.equal(saved.body.version, 2)
  assert.equal(saved.body.name, 'Kuchnia 2')

  const copy = await as(manager, 'POST', `companies/cute-plans/${id}/duplicate`, {})
  assert.equal(copy.status, 201)
  assert.equal(copy.body.name, 'Kuchnia 2 (kopia)')
  assert.notEqual(copy.body.id, id)

  assert.equal((await as(manager, 'DELETE', `companies/cute-plans/${copy.body.id}`)).status, 204)
  assert.equal((await as(manager, 'GET', `companies/cute-plans/${copy.body.id}`)).status, 404)
})

test('a plan document of a large job (megabytes) is stored', async () => {
  const parts = Array.from({ length: 30000 }, (_, i) => ({
    id: i + 2,
    shape: 'rect',
    name: `Element ${i}`,
    w: 300,
    h: 200,
    qty: 1,
    rot: 1,
    color: '#5b8def',
  }))
  const big = body({ payload: { name: 'Duży', stock: [], parts, sheets: [sheet] } })
  assert.ok(JSON.stringify(big).length > 2 * 1024 * 1024)
  const r = await as(owner, 'POST', 'companies/cute-plans', big)
  assert.equal(r.status, 201)
  assert.equal((await as(owner, 'GET', `companies/cute-plans/${r.body.id}`)).body.payload.parts.length, 30000)
})

test('a save over a newer version is refused, not lost', async () => {
  const created = await as(owner, 'POST', 'companies/cute-plans', body())
  const id = created.body.id
  // Two editors load version 1; the first autosave wins, the second is told.
  const first = await as(owner, 'PUT', `companies/cute-plans/${id}`, body({ name: 'Pierwszy', version: 1 }))
  assert.equal(first.status, 200)
  const second = await as(manager, 'PUT', `companies/cute-plans/${id}`, body({ name: 'Drugi', version: 1 }))
  assert.equal(second.status, 409)
  assert.equal(second.body.message, 'cute-plan-edited-elsewhere')
  assert.equal(second.body.errors.version, 2)
  assert.equal((await as(owner, 'GET', `companies/cute-plans/${id}`)).body.name, 'Pierwszy')
  // After reloading the newer version the save goes through.
  assert.equal(
    (await as(manager, 'PUT', `companies/cute-plans/${id}`, body({ name: 'Drugi', version: 2 }))).status,
    200,
  )
})

test('bodies are validated; links must belong to the company', async () => {
  const cases = [
    [{ payload: 'x' }, 'payload', 'cute-plan-payload-must-be-an-object'],
    [{ payload: [] }, 'payload', 'cute-plan-payload-must-be-an-object'],
    [{ waste_percent: 120 }, 'waste_percent', 'cute-plan-waste-percent-out-of-range'],
    [{ total_cost: 'a lot' }, 'total_cost', 'cute-plan-total-cost-must-be-a-number'],
    [{ primary_material: '<svg onload=x>' }, 'primary_material', 'cute-plan-primary-material-invalid'],
    [{ customer_id: 999999 }, 'customer_id', 'cute-plan-customer-id-not-found'],
    [{ order_id: 999999 }, 'order_id', 'cute-plan-order-id-not-found'],
    [{ quote_id: 999999 }, 'quote_id', 'cute-plan-quote-id-not-found'],
  ]
  for (const [extra, field, code] of cases) {
    const r = await as(owner, 'POST', 'companies/cute-plans', body(extra))
    assert.equal(r.status, 422, JSON.stringify(extra))
    assert.deepEqual(r.body.errors[field], [code], JSON.stringify(r.body))
  }

  // A customer and an order of the second company cannot be linked from the first.
  const foreignCustomers = await as(owner, 'GET', 'companies/customers?limit=1', undefined, secondCompanyId)
  const foreignCustomer = foreignCustomers.body.results[0].id
  const r = await as(owner, 'POST', 'companies/cute-plans', body({ customer_id: foreignCustomer }))
  assert.equal(r.status, 422)
  assert.deepEqual(r.body.errors.customer_id, ['cute-plan-customer-id-not-found'])
  const foreignOrders = await as(owner, 'GET', 'companies/orders?limit=1', undefined, secondCompanyId)
  if (foreignOrders.body.results?.length) {
    const o = await as(owner, 'POST', 'companies/cute-plans', body({ order_id: foreignOrders.body.results[0].id }))
    assert.equal(o.status, 422)
  }
  // The same ids are fine in their own company.
  const own = await as(owner, 'POST', 'companies/cute-plans', body({ customer_id: foreignCustomer }), secondCompanyId)
  assert.equal(own.status, 201)
  assert.equal(own.body.customer.id, foreignCustomer)

  // Plans of another company are not found, whatever the verb.
  const id = own.body.id
  assert.equal((await as(owner, 'GET', `companies/cute-plans/${id}`)).status, 404)
  assert.equal((await as(owner, 'PUT', `companies/cute-plans/${id}`, body())).status, 404)
  assert.equal((await as(owner, 'POST', `companies/cute-plans/${id}/duplicate`, {})).status, 404)
  assert.equal((await as(owner, 'DELETE', `companies/cute-plans/${id}`)).status, 404)
})

test('rights are checked by the server', async () => {
  assert.equal((await as(worker, 'GET', 'companies/cute-plans')).status, 403)
  assert.equal((await as(worker, 'POST', 'companies/cute-plans', body())).status, 403)
})

test('an offcut goes to inventory once', async () => {
  const created = await as(owner, 'POST', 'companies/cute-plans', body())
  const id = created.body.id
  const bad = await as(owner, 'POST', `companies/cute-plans/${id}/remnants`, { keys: ['9:0:0:1:1'] })
  assert.equal(bad.status, 422)
  const keys = ['1:0:200:600:300', '1:600:0:400:500']
  const first = await as(owner, 'POST', `companies/cute-plans/${id}/remnants`, { keys })
  assert.equal(first.status, 200, JSON.stringify(first.body))
  assert.deepEqual(
    first.body.sent.map((s) => s.key),
    keys,
  )
  const again = await as(owner, 'POST', `companies/cute-plans/${id}/remnants`, { keys })
  assert.equal(again.status, 200)
  assert.deepEqual(again.body.sent, [])
  assert.deepEqual(again.body.already, keys)
  assert.deepEqual((await as(owner, 'GET', `companies/cute-plans/${id}`)).body.exported_remnants, keys)
  const items = await as(owner, 'GET', `companies/inventory/items?search=${encodeURIComponent('Resztka Płyta dąb')}`)
  assert.deepEqual(items.body.results.map((i) => i.name).sort(), [
    'Resztka Płyta dąb 400×500',
    'Resztka Płyta dąb 600×300',
  ])
  // Without the right to add inventory items the hand-over is refused.
  const noRight = await as(worker, 'POST', `companies/cute-plans/${id}/remnants`, { keys })
  assert.equal(noRight.status, 403)
})
