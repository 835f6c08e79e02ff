// The landing dashboard against the real server binary: only the areas the caller may see,
// counted for the selected company only.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { call, demo, signIn, startServer } from './server_harness.mjs'

let server
let owner
let worker

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
})
after(async () => {
  await server?.stop()
})

const dashboard = (who, query = '', company = who.company_id) =>
  call(server, 'GET', `companies/dashboard${query}`, { token: who.api_token, company })

test('answers only the areas the role covers', async () => {
  const full = await dashboard(owner)
  assert.equal(full.status, 200, JSON.stringify(full.body))
  assert.ok(!Number.isNaN(Date.parse(full.body.generated_at)))
  const customers = full.body.modules.customers_overview
  assert.ok(customers.total_customers >= 10)
  assert.equal(customers.companies + customers.individuals, customers.total_customers)
  assert.ok(customers.recent_customers.length > 0 && customers.recent_customers.length <= 5)
  assert.ok(customers.recent_customers.every((c) => c.id && typeof c.name === 'string'))

  // The worker's role has the dashboard but not the customers: the area is left out, not zeroed.
  const mine = await dashboard(worker)
  assert.equal(mine.status, 200)
  assert.equal(mine.body.modules.customers_overview, undefined)
})

test('modules= narrows the answer; unknown keys are ignored', async () => {
  const only = await dashboard(owner, '?modules=daily_summary,%20customers_overview,nonsense')
  assert.equal(only.status, 200)
  assert.deepEqual(Object.keys(only.body.modules), ['customers_overview'])
  const none = await dashboard(owner, '?modules=daily_summary,unread_messages,upcoming_events')
  assert.deepEqual(none.body.modules, {})
})

test('figures belong to the selected company; outsiders are refused', async () => {
  const companies = await call(server, 'GET', 'companies', { token: owner.api_token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  const second = list.find((c) => c.name === 'Second Workshop')
  assert.ok(second)
  const created = await call(server, 'POST', 'companies/customers', {
    token: owner.api_token,
    company: second.id,
    body: { is_company: false, first_name: 'Zofia', last_name: 'Nowicka', email: 'zofia.nowicka@example.pl' },
  })
  assert.ok([200, 201].includes(created.status), JSON.stringify(created.body))
  const other = await dashboard(owner, '', second.id)
  assert.equal(other.status, 200)
  const demoTotal = (await dashboard(owner)).body.modules.customers_overview.total_customers
  const secondTotal = other.body.modules.customers_overview.total_customers
  assert.notEqual(secondTotal, demoTotal)
  assert.equal(other.body.modules.customers_overview.recent_customers[0].name, 'Zofia Nowicka')
  assert.equal(other.body.modules.customers_overview.new_last_30_days >= 1, true)

  // The worker is no member of the second company.
  assert.equal((await dashboard(worker, '', second.id)).status, 403)
  assert.equal((await call(server, 'GET', 'companies/dashboard', {})).status, 401)
})
