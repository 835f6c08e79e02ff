// The older materials catalog calls against the real server: the materials form sends
// no kind (what it adds is a material), its whole field set round-trips, its field
// errors come back under the form's fields, and the type calls keep their counts.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { call, signIn, startServer } from './server_harness.mjs'

let server
let owner

const as = (method, path, body) => call(server, method, path, { token: owner.token, companyId: owner.companyId, body })

const form = (typeIds, over = {}) => ({
  id: null,
  name: 'Sklejka brzozowa 18 mm',
  sku: 'SKL-18',
  quantity: 4,
  type_ids: typeIds,
  length: 2500,
  width: 1250,
  height: 18,
  volume: null,
  weight: 42000,
  estimated_price: '189.90',
  price_currency: 'PLN',
  ...over,
})

before(async () => {
  server = await startServer()
  owner = await signIn(server, 'owner@demo.kelvane.test')
})

after(async () => {
  await server?.stop()
})

test('a material added, updated and deleted through the older form calls', async () => {
  const type = await as('POST', 'companies/inventory/types/create', { name: 'Sklejka liściasta' })
  assert.equal(type.status, 201, JSON.stringify(type.body))
  const typeId = type.body.id

  const added = await as('POST', 'companies/inventory/items/add', form([typeId]))
  assert.equal(added.status, 201, JSON.stringify(added.body))
  const item = added.body.item
  assert.equal(item.kind, 'material')
  assert.equal(item.sku, 'SKL-18')
  assert.equal(Number(item.quantity), 4)
  assert.equal(Number(item.estimated_price), 189.9)
  assert.equal(item.price_currency, 'PLN')
  assert.equal(item.volume, null)
  assert.deepEqual(
    item.types.map((t) => t.id),
    [typeId],
  )

  const types = await as('GET', 'companies/inventory/types?page=1&limit=50000')
  const rows = types.body.results ?? types.body
  assert.equal(rows.find((t) => t.id === typeId).materials_count, 1)

  const updated = await as(
    'PUT',
    `companies/inventory/items/${item.id}/update`,
    form([], { id: item.id, quantity: 7, sku: '', price_currency: 'EUR' }),
  )
  assert.equal(updated.status, 200, JSON.stringify(updated.body))
  assert.equal(Number(updated.body.quantity), 7)
  assert.equal(updated.body.price_currency, 'EUR')
  assert.deepEqual(updated.body.types, [])

  const renamed = await as('PUT', `companies/inventory/types/${typeId}/update`, { name: 'Sklejka liściasta brzozowa' })
  assert.equal(renamed.status, 204)

  assert.equal((await as('DELETE', `companies/inventory/items/${item.id}/delete`)).status, 204)
  assert.equal((await as('GET', `companies/inventory/items/${item.id}`)).status, 404)
  assert.equal((await as('DELETE', `companies/inventory/types/${typeId}/delete`)).status, 204)
})

test('the older form gets its field errors under its own fields; the item form still needs a kind', async () => {
  const bad = await as('POST', 'companies/inventory/items/add', {
    ...form([987654]),
    name: '',
    quantity: 200000,
    price_currency: 'PL',
  })
  assert.equal(bad.status, 422)
  for (const field of ['name', 'quantity', 'price_currency', 'type_ids']) assert.ok(bad.body.errors[field], field)

  const plain = await as('POST', 'companies/inventory/items', form([]))
  assert.equal(plain.status, 422)
  assert.deepEqual(plain.body.errors.kind, ['kind-is-required'])

  const type = await as('POST', 'companies/inventory/types/create', { name: '' })
  assert.equal(type.status, 422)
  assert.ok(type.body.errors.name)
})
