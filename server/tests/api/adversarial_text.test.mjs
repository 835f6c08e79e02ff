// Hostile text through the API: control characters in every search and list
// parameter, and rich text built to make the sanitiser slow.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startServer, call, signIn, demo } from './server_harness.mjs'

let server
let owner

const as = (method, path, body) =>
  call(server, method, path, { token: owner.api_token, company: owner.company_id, body })

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
})

after(async () => {
  await server?.stop()
})

test('control characters in search parameters never reach SQL or the full-text index', async () => {
  const roles = await as('GET', 'companies/roles')
  const roleId = (roles.body.results ?? roles.body)[0]?.id
  assert.ok(roleId, JSON.stringify(roles.body))
  for (const path of [
    'companies/customers?search=abc%00def',
    'companies/customers?search=%00',
    'companies/customers?search=ko%00wal',
    'companies/customers?search=%22%00%22',
    'companies/customers?search=a%01b%1F%7F',
    `companies/roles/${roleId}/users?search=a%00b`,
    'companies/search?q=ko%00wal',
    'address/autocomplete?query=Marsza%00lkowska',
  ]) {
    const r = await as('GET', path)
    assert.equal(r.status, 200, `${path}: ${r.status} ${JSON.stringify(r.body)}`)
  }
  // Searched without them: "ko\0wal" finds the Kowalskis.
  const kowal = await as('GET', 'companies/customers?search=ko%00wal')
  assert.ok(kowal.body.results.some((c) => c.last_name === 'Kowalski'))
  const global = await as('GET', 'companies/search?q=ko%00wal')
  assert.ok(global.body.categories.customers?.total_count >= 1)

  // In any other list parameter a control character makes the value invalid.
  for (const [path, field] of [
    ['companies/customers?sort_by=name%00', 'sort_by'],
    ['companies/customers?sort_dir=asc%00', 'sort_dir'],
    ['companies/customers?page=1%00', 'page'],
    ['companies/customers?limit=%0025', 'limit'],
    ['companies/customers?is_company=1%00', 'is_company'],
  ]) {
    const r = await as('GET', path)
    assert.equal(r.status, 422, path)
    assert.ok(r.body.errors[field], `${path}: ${JSON.stringify(r.body)}`)
  }
})

test('hostile rich text is sanitised quickly and other clients are not stalled', async () => {
  const created = await as('POST', 'companies/customers', { is_company: false, last_name: 'Adwersarz' })
  assert.equal(created.status, 201)
  const id = created.body.id
  const near = 255 * 1024
  const shapes = {
    openAngles: '<a'.repeat(near / 2),
    nesting: '<b>'.repeat(near / 3),
    quotes: '<a href="'.repeat(near / 9),
    comments: '<!--'.repeat(near / 4),
    entities: '&amp;'.repeat(near / 5),
    dropped: '<script></script>'.repeat(near / 17),
  }
  for (const [name, notes] of Object.entries(shapes)) {
    const started = Date.now()
    const [r, other] = await Promise.all([
      as('PUT', `companies/customers/${id}/notes/update`, { notes }),
      as('GET', 'companies/customers?limit=1'),
    ])
    assert.ok(r.status === 200 || r.status === 422, `${name}: ${r.status}`)
    assert.equal(other.status, 200)
    // Generous for a loaded machine; the quadratic walk took many seconds here.
    assert.ok(Date.now() - started < 5000, `${name} took ${Date.now() - started} ms`)
  }
  const stored = await as('GET', `companies/customers/${id}`)
  assert.ok(!/<script/i.test(stored.body.notes ?? ''))
  // Past the byte bound the text is refused before the sanitiser runs.
  const big = await as('PUT', `companies/customers/${id}/notes/update`, { notes: 'x'.repeat(300 * 1024) })
  assert.equal(big.status, 422)
  assert.deepEqual(big.body.errors.notes, ['customer-notes-exceeds-maximum-length'])
})
