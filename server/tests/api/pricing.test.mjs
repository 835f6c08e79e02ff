// Price lists, versions, the all-or-nothing import, price search and calculations
// against the real server binary.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { randomUUID } from 'node:crypto'
import { startServer } from './server_harness.mjs'

let server
let owner
let worker
let second

async function api(method, path, { token, companyId, body, raw, contentType } = {}) {
  const headers = { Accept: 'application/json' }
  if (token) headers.Authorization = `Bearer ${token}`
  if (companyId) headers['X-Company-Id'] = String(companyId)
  if (body !== undefined) headers['Content-Type'] = 'application/json'
  if (contentType) headers['Content-Type'] = contentType
  const res = await fetch(`${server.url}/api/${path}`, {
    method,
    headers,
    body: raw ?? (body === undefined ? undefined : JSON.stringify(body)),
  })
  const text = await res.text()
  return { status: res.status, body: text ? JSON.parse(text) : null }
}

async function signIn(email) {
  const res = await api('POST', 'auth/login', { body: { email, password: server.password } })
  assert.equal(res.status, 200, JSON.stringify(res.body))
  return { token: res.body.api_token, companyId: res.body.company_id }
}

const as = (who, method, path, body) => api(method, path, { token: who.token, companyId: who.companyId, body })

async function newList(name = 'Test list', extra = {}) {
  const res = await as(owner, 'POST', 'companies/price-lists', {
    name,
    kind: 'stone',
    currency: 'pln',
    description: '',
    supplier_id: null,
    ...extra,
  })
  assert.equal(res.status, 201, JSON.stringify(res.body))
  return res.body
}

async function importAndPublish(listId, rows, validFrom = '2026-03-01') {
  const draft = await as(owner, 'POST', `companies/price-lists/${listId}/import`, {
    original_filename: 'cennik.xlsx',
    rows,
  })
  assert.equal(draft.status, 201, JSON.stringify(draft.body))
  const pub = await as(owner, 'POST', `companies/price-lists/${listId}/versions/${draft.body.id}/publish`, {
    valid_from: validFrom,
    note: '  ',
  })
  assert.equal(pub.status, 200, JSON.stringify(pub.body))
  return draft.body
}

before(async () => {
  server = await startServer()
  owner = await signIn('owner@demo.kelvane.test')
  worker = await signIn('worker@demo.kelvane.test')
  const companies = await api('GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? [])
  second = { token: owner.token, companyId: list.find((c) => c.name === 'Second Workshop')?.id }
  assert.ok(second.companyId)
})

after(async () => {
  await server?.stop()
})

test('demo price lists list, filter, sort and carry their current version', async () => {
  const all = await as(owner, 'GET', 'companies/price-lists?limit=50')
  assert.equal(all.status, 200)
  assert.ok(all.body.total_results >= 6)
  const slabs = all.body.results.find((l) => l.name === 'Płyty granitowe i marmurowe')
  assert.equal(slabs.current_version.number, 2)
  assert.equal(slabs.versions_count, 2)
  assert.equal(slabs.supplier.name, 'Granex Strzegom Sp. z o.o.')
  assert.equal(slabs.items_count, 9)
  const internal = await as(owner, 'GET', 'companies/price-lists?owner=internal')
  assert.ok(internal.body.results.every((l) => l.supplier === null))
  const wood = await as(owner, 'GET', 'companies/price-lists?kind=wood&is_active=1')
  assert.deepEqual(
    wood.body.results.map((l) => l.kind),
    ['wood'],
  )
  const bySupplier = await as(owner, 'GET', `companies/price-lists?search=${encodeURIComponent('granex')}`)
  assert.ok(bySupplier.body.results.length >= 1)
  const byItems = await as(owner, 'GET', 'companies/price-lists?sort_by=items_count&sort_dir=desc&limit=50')
  assert.equal(byItems.status, 200)
  const counts = byItems.body.results.map((l) => l.items_count)
  assert.deepEqual(
    counts,
    [...counts].sort((a, b) => b - a),
  )
  assert.equal(byItems.body.results.find((l) => l.name === slabs.name).items_count, 9)
  // Pages join up: two pages of two are the first four of the same sort.
  const pages = []
  for (const page of [1, 2]) {
    const res = await as(owner, 'GET', `companies/price-lists?sort_by=name&limit=2&page=${page}`)
    assert.equal(res.body.total_results, all.body.total_results)
    pages.push(...res.body.results.map((l) => l.id))
  }
  const four = await as(owner, 'GET', 'companies/price-lists?sort_by=name&limit=4')
  assert.deepEqual(
    pages,
    four.body.results.map((l) => l.id),
  )
  assert.equal((await as(owner, 'GET', 'companies/price-lists?sort_by=description')).status, 422)
  assert.equal((await as(owner, 'GET', 'companies/price-lists?kind=gold')).status, 422)
})

test('price list form answers field codes', async () => {
  const cases = [
    [{ name: '  ', kind: 'stone', currency: 'PLN' }, 'name', 'name-is-required'],
    [{ name: 'x'.repeat(256), kind: 'stone', currency: 'PLN' }, 'name', 'name-exceeds-maximum-length'],
    [{ name: 'A', kind: 'gold', currency: 'PLN' }, 'kind', 'kind-is-invalid'],
    [{ name: 'A', kind: 'stone', currency: 'PL' }, 'currency', 'currency-must-be-3-characters'],
    [
      { name: 'A', kind: 'stone', currency: 'PLN', description: 'd'.repeat(5001) },
      'description',
      'description-exceeds-maximum-length',
    ],
    [{ name: 'A', kind: 'stone', currency: 'PLN', supplier_id: 999999 }, 'supplier_id', 'supplier-does-not-exist'],
  ]
  for (const [body, field, code] of cases) {
    const res = await as(owner, 'POST', 'companies/price-lists', body)
    assert.equal(res.status, 422, `${code}: ${JSON.stringify(res.body)}`)
    assert.deepEqual(res.body.errors[field], [code])
  }
  // A supplier of another company is not a supplier here.
  const other = await as(second, 'GET', 'companies/suppliers?page=1&limit=1000')
  assert.equal(other.body.results.length, 0)
  const created = await newList('Form list')
  assert.equal(created.currency, 'PLN')
  assert.equal(created.current_version, null)
  assert.equal(created.draft_version, null)
  const edited = await as(owner, 'PUT', `companies/price-lists/${created.id}`, {
    name: 'Renamed',
    kind: 'wood',
    currency: 'EUR',
    is_active: false,
  })
  assert.equal(edited.status, 200)
  assert.equal(edited.body.is_active, false)
  assert.equal(edited.body.name, 'Renamed')
})

test('import applies every row or none, then publishing makes the prices current', async () => {
  const list = await newList('Import list')
  const rows = [
    {
      catalog_number: 'A-1',
      name: 'Granit Bianco Sardo',
      variant: '2 cm',
      unit: 'm2',
      unit_price: '512.50',
      discount_percent: 10,
    },
    { catalog_number: 'A-2', name: 'Granit Rosa Porrino', variant: '3 cm', unit: 'm2', unit_price: 0.1 },
    { catalog_number: 'A-3', name: 'Granit Bad', unit: 'm2', unit_price: '-4' },
    { name: '', unit_price: 3 },
    { name: 'Too precise', unit_price: '1.23456' },
  ]
  const bad = await as(owner, 'POST', `companies/price-lists/${list.id}/import`, { original_filename: 'x.xlsx', rows })
  assert.equal(bad.status, 422)
  assert.equal(bad.body.message, 'import-has-invalid-rows')
  assert.deepEqual(bad.body.errors['rows.2.unit_price'], ['unit-price-must-be-at-least-0'])
  assert.deepEqual(bad.body.errors['rows.3.name'], ['name-is-required'])
  assert.deepEqual(bad.body.errors['rows.4.unit_price'], ['unit-price-has-too-many-decimals'])
  const after = await as(owner, 'GET', `companies/price-lists/${list.id}/versions`)
  assert.equal(after.body.versions.length, 0, 'nothing written')
  assert.equal(after.body.draft_version_id, null)

  const draft = await importAndPublish(list.id, rows.slice(0, 2))
  const detail = await as(owner, 'GET', `companies/price-lists/${list.id}/versions/${draft.id}`)
  assert.equal(detail.body.status, 'published')
  assert.equal(detail.body.items.length, 2)
  assert.equal(detail.body.items[0].effective_price, 461.25) // 512.50 less 10 %
  assert.equal(detail.body.items[1].unit_price, 0.1)
  assert.equal(detail.body.document.original_filename, 'cennik.xlsx')
  assert.equal(detail.body.note, null)

  // A second import while a draft is open names that draft.
  const d2 = await as(owner, 'POST', `companies/price-lists/${list.id}/import`, {
    rows: [{ catalog_number: 'A-1', name: 'Granit Bianco Sardo', unit_price: 600 }],
  })
  assert.equal(d2.status, 201)
  const d3 = await as(owner, 'POST', `companies/price-lists/${list.id}/import`, { rows: [{ name: 'X' }] })
  assert.equal(d3.status, 409)
  assert.equal(d3.body.draft_version_id, d2.body.id)
  const manual = await as(owner, 'POST', `companies/price-lists/${list.id}/versions`, { source: 'manual' })
  assert.equal(manual.status, 409)
  assert.equal(manual.body.draft_version_id, d2.body.id)

  // The draft against the current version: one changed, one removed.
  const diff = await as(owner, 'GET', `companies/price-lists/${list.id}/versions/${d2.body.id}`)
  assert.deepEqual(diff.body.summary, {
    total_items: 1,
    new_items: 0,
    modified_items: 1,
    removed_items: 1,
    unchanged_items: 0,
    price_increased: 1,
    price_decreased: 0,
  })
  assert.equal(diff.body.items[0].previous_values.unit_price, 512.5)
  assert.equal(diff.body.items[0].changes.unit_price.change_percent, 17.07)
  assert.equal(diff.body.removed_items[0].catalog_number, 'A-2')
  const empty = await as(owner, 'POST', `companies/price-lists/${list.id}/import`, { rows: [] })
  assert.equal(empty.status, 422)
})

test('large imports arrive as an uploaded JSON file', async () => {
  const list = await newList('Large import')
  const rows = Array.from({ length: 20000 }, (_, i) => ({
    catalog_number: `L-${i}`,
    name: `Płyta ${i}`,
    unit: 'm2',
    unit_price: `${(i % 900) + 10}.25`,
  }))
  const form = new FormData()
  const uuid = randomUUID()
  form.append('uuid', uuid)
  form.append('file', new Blob([JSON.stringify({ rows })], { type: 'application/json' }), 'rows.json')
  const up = await fetch(`${server.url}/api/uploads`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${owner.token}` },
    body: form,
  })
  assert.equal(up.status, 201)
  const draft = await as(owner, 'POST', `companies/price-lists/${list.id}/import`, {
    original_filename: 'big.xlsx',
    upload_uuid: uuid,
  })
  assert.equal(draft.status, 201, JSON.stringify(draft.body))
  assert.equal(draft.body.items_count, 20000)
  const pub = await as(owner, 'POST', `companies/price-lists/${list.id}/versions/${draft.body.id}/publish`, {
    valid_from: '2026-05-01',
  })
  assert.equal(pub.status, 200)
  // A common word: the first page of the cheapest matches, in price order.
  const hits = (await as(owner, 'GET', `companies/price-lists/search?q=${encodeURIComponent('płyta')}`)).body.results
  assert.equal(hits.length, 100)
  const prices = hits.map((h) => h.effective_price)
  assert.deepEqual(
    prices,
    [...prices].sort((a, b) => a - b),
  )
  assert.equal(prices[0], 10.25)
  const narrow = (await as(owner, 'GET', `companies/price-lists/search?q=${encodeURIComponent('płyta 1999')}`)).body
    .results
  assert.deepEqual(narrow.map((h) => h.name).sort(), [
    'Płyta 1999',
    'Płyta 19990',
    'Płyta 19991',
    'Płyta 19992',
    'Płyta 19993',
    'Płyta 19994',
    'Płyta 19995',
    'Płyta 19996',
    'Płyta 19997',
    'Płyta 19998',
    'Płyta 19999',
  ])
  // Another user's upload is not readable.
  const foreign = await api('POST', `companies/price-lists/${list.id}/import`, {
    token: (await signIn('manager@demo.kelvane.test')).token,
    companyId: owner.companyId,
    body: { upload_uuid: uuid },
  })
  assert.equal(foreign.status, 422)
})

test('versions: edit a draft, publish, restore, compare; published versions stay read-only', async () => {
  const list = await newList('Versions list')
  const v1 = await importAndPublish(list.id, [
    { catalog_number: 'K1', name: 'Kapinos', unit: 'mb', unit_price: 29 },
    { catalog_number: 'K2', name: 'Fazowanie', unit: 'mb', unit_price: 45 },
  ])
  const locked = await as(owner, 'POST', `companies/price-lists/${list.id}/versions/${v1.id}/items`, {
    name: 'Sneaky',
    unit_price: 1,
  })
  assert.equal(locked.status, 409)
  assert.equal(locked.body.message, 'version-is-not-a-draft')

  const draft = await as(owner, 'POST', `companies/price-lists/${list.id}/versions`, { source: 'manual' })
  assert.equal(draft.status, 201)
  assert.equal(draft.body.number, 2)
  const d = `companies/price-lists/${list.id}/versions/${draft.body.id}`
  const items = (await as(owner, 'GET', d)).body.items
  const k1 = items.find((i) => i.catalog_number === 'K1')
  const k2 = items.find((i) => i.catalog_number === 'K2')
  assert.equal(
    (await as(owner, 'PUT', `${d}/items/bulk`, { items: [{ ...k1, unit_price: 31, discount_percent: 101 }] })).status,
    422,
  )
  assert.equal((await as(owner, 'PUT', `${d}/items/bulk`, { items: [{ ...k1, unit_price: 31 }] })).status, 200)
  assert.equal((await as(owner, 'DELETE', `${d}/items/${k2.id}`)).status, 204)
  assert.equal((await as(owner, 'DELETE', `${d}/items/${k2.id}`)).status, 204, 'deleting again is harmless')
  assert.equal((await as(owner, 'POST', `${d}/items`, { name: 'Otwór', unit: 'szt', unit_price: '40' })).status, 201)
  const removedBase = (await as(owner, 'GET', d)).body.removed_items[0]
  assert.equal((await as(owner, 'POST', `${d}/items/restore`, { base_item_id: removedBase.id })).status, 204)
  assert.equal((await as(owner, 'POST', `${d}/items/restore`, { base_item_id: removedBase.id })).status, 422)
  assert.equal((await as(owner, 'POST', `${d}/publish`, { valid_from: '2026-13-01' })).status, 422)
  assert.equal((await as(owner, 'POST', `${d}/publish`, { valid_from: '2026-04-01', note: ' Wiosna ' })).status, 200)

  const history = await as(owner, 'GET', `companies/price-lists/${list.id}/versions`)
  assert.deepEqual(
    history.body.versions.map((v) => [v.number, v.status]),
    [
      [2, 'published'],
      [1, 'archived'],
    ],
  )
  assert.equal(history.body.versions[0].note, 'Wiosna')
  assert.equal(history.body.current_version_id, draft.body.id)

  const cmp = await as(
    owner,
    'GET',
    `companies/price-lists/${list.id}/compare?version_a=${v1.id}&version_b=${draft.body.id}`,
  )
  assert.equal(cmp.status, 200)
  assert.equal(cmp.body.summary.new_items, 1)
  assert.equal(cmp.body.summary.modified_items, 1)
  assert.equal(cmp.body.version_a.number, 1)

  assert.equal(
    (await as(owner, 'POST', `companies/price-lists/${list.id}/versions/${draft.body.id}/restore`, {})).status,
    409,
  )
  const restored = await as(owner, 'POST', `companies/price-lists/${list.id}/versions/${v1.id}/restore`, {})
  assert.equal(restored.status, 201)
  assert.equal(restored.body.source, 'restore')
  assert.equal((await as(owner, 'DELETE', `companies/price-lists/${list.id}/versions/${restored.body.id}`)).status, 204)
  assert.equal((await as(owner, 'DELETE', `companies/price-lists/${list.id}/versions/${v1.id}`)).status, 409)

  // An empty draft cannot be published.
  const blank = await newList('Blank list')
  const bd = await as(owner, 'POST', `companies/price-lists/${blank.id}/versions`, { source: 'manual' })
  const pub = await as(owner, 'POST', `companies/price-lists/${blank.id}/versions/${bd.body.id}/publish`, {})
  assert.equal(pub.status, 422)
  assert.equal(pub.body.message, 'version-is-empty')
})

test('find a price: current versions of active lists only, cheapest first across currencies', async () => {
  const find = (q, extra = '') => as(owner, 'GET', `companies/price-lists/search?q=${encodeURIComponent(q)}${extra}`)
  const carrara = await find('carrara')
  assert.equal(carrara.status, 200)
  const names = carrara.body.results.map((r) => `${r.name} ${r.currency} ${r.effective_price}`)
  // 165 EUR is cheaper than 925 PLN, which is cheaper than nothing else here.
  assert.deepEqual(names, ['Marmo Carrara C EUR 165', 'Marmur Carrara PLN 925'])
  assert.equal(carrara.body.results[1].version.number, 2, 'the current version, not the archived one')
  assert.equal((await find('s')).body.results.length, 0)
  const twoChars = await find('gr')
  assert.ok(twoChars.body.results.length > 0)
  assert.ok((await find('strzegom')).body.results.every((r) => r.name.includes('Strzegom')))
  const wood = await find('dab', '&kind=wood')
  assert.ok(wood.body.results.length >= 2 && wood.body.results.every((r) => r.price_list.kind === 'wood'))
  assert.equal((await find('%')).body.results.length, 0)
  assert.equal((await find('"granit')).status, 200)
  assert.equal((await find('granit', '&kind=gold')).status, 422)

  const list = await newList('Hidden list')
  await importAndPublish(list.id, [{ name: 'Zzyzx onyx', unit_price: 1 }])
  assert.equal((await find('zzyzx')).body.results.length, 1)
  await as(owner, 'PUT', `companies/price-lists/${list.id}`, {
    name: 'Hidden list',
    kind: 'stone',
    currency: 'PLN',
    is_active: false,
  })
  assert.equal((await find('zzyzx')).body.results.length, 0, 'inactive lists drop out')
  assert.equal(
    (await as(second, 'GET', 'companies/price-lists/search?q=granit')).body.results.length,
    0,
    'other companies see nothing',
  )
})

test('calculations: totals from the estimate engine, validation, status and rates', async () => {
  const body = {
    name: 'Blat — test',
    currency: 'PLN',
    margin_percent: 10,
    client_budget: 300,
    client_budget_currency: 'EUR',
    items: [
      {
        name: 'Płyta',
        unit: 'm2',
        quantity: 2,
        unit_price: 100,
        discount_percent: 5,
        margin_percent: 10,
        vat_rate: 'VAT_23',
        sort_order: 0,
      },
      {
        name: 'Grosze',
        quantity: 3,
        unit_price: 0.335,
        discount_percent: 0,
        margin_percent: 0,
        vat_rate: 'VAT_23',
        sort_order: 1,
      },
    ],
  }
  const created = await as(owner, 'POST', 'companies/pricing/calculations', body)
  assert.equal(created.status, 201, JSON.stringify(created.body))
  // 209 + 1.005 net; 48.07 + 0.23115 VAT; each total rounded once.
  assert.equal(created.body.total_net, 210.01)
  assert.equal(created.body.total_gross, 258.31)
  assert.equal(created.body.status, 'draft')
  assert.equal(created.body.items[1].unit_price, 0.335)
  assert.equal(created.body.total_net_converted.exchange_rate, 1)

  const bad = await as(owner, 'POST', 'companies/pricing/calculations', {
    currency: 'PLN',
    margin_percent: 101,
    client_budget: -1,
    items: [{ name: '', quantity: 0, unit_price: 1, discount_percent: 150, vat_rate: 'VAT_7' }],
  })
  assert.equal(bad.status, 422)
  assert.deepEqual(bad.body.errors.margin_percent, ['margin-percent-exceeds-maximum'])
  assert.deepEqual(bad.body.errors.client_budget, ['client-budget-must-be-at-least-0'])
  assert.deepEqual(bad.body.errors['items.0.name'], ['name-is-required'])
  assert.deepEqual(bad.body.errors['items.0.quantity'], ['quantity-must-be-greater-than-0'])
  assert.deepEqual(bad.body.errors['items.0.discount_percent'], ['discount-percent-exceeds-maximum'])
  assert.deepEqual(bad.body.errors['items.0.vat_rate'], ['vat-rate-is-invalid'])
  assert.equal((await as(owner, 'POST', 'companies/pricing/calculations', { currency: 'PLN', items: [] })).status, 422)

  const id = created.body.id
  const put = await as(owner, 'PUT', `companies/pricing/calculations/${id}`, {
    ...body,
    currency: 'EUR',
    items: body.items.slice(0, 1),
  })
  assert.equal(put.body.total_net, 209)
  assert.equal(put.body.items_count, 1)
  assert.ok(put.body.total_net_converted.converted_amount > 800)
  assert.equal(
    (await as(owner, 'PATCH', `companies/pricing/calculations/${id}/status`, { status: 'archived' })).body.status,
    'archived',
  )
  assert.equal(
    (await as(owner, 'PATCH', `companies/pricing/calculations/${id}/status`, { status: 'gone' })).status,
    422,
  )
  const archived = await as(owner, 'GET', 'companies/pricing/calculations?status=archived')
  assert.ok(archived.body.results.some((c) => c.id === id))
  const search = await as(owner, 'GET', `companies/pricing/calculations?search=${encodeURIComponent('kowalski')}`)
  assert.equal(search.body.results[0].name, 'Blat kuchenny Impala — Kowalski')

  const rate = await as(owner, 'GET', 'currencies/rates?from=EUR&to=PLN')
  assert.equal(rate.status, 200)
  assert.equal(rate.body.rate, 4.23)
  assert.equal((await as(owner, 'GET', 'currencies/rates?from=XYZ&to=PLN')).status, 404)
  assert.equal((await as(owner, 'GET', 'currencies/rates?from=eur%27&to=PLN')).status, 422)
  const suggestions = await as(owner, 'GET', `companies/quotes/item-suggestions?search=${encodeURIComponent('impala')}`)
  assert.ok(suggestions.body.length >= 1 && suggestions.body.every((s) => s.source === 'pricing'))
  assert.equal((await as(owner, 'DELETE', `companies/pricing/calculations/${id}`)).status, 204)
  assert.equal((await as(owner, 'GET', `companies/pricing/calculations/${id}`)).status, 404)
})

test('permissions and company scope', async () => {
  assert.equal((await as(worker, 'GET', 'companies/price-lists')).status, 403)
  assert.equal((await as(worker, 'GET', 'companies/price-lists/search?q=granit')).status, 403)
  assert.equal((await as(worker, 'GET', 'companies/pricing/calculations')).status, 403)
  const mine = (await as(owner, 'GET', 'companies/price-lists?limit=50')).body.results.find((l) => l.current_version)
  const calc = (await as(owner, 'GET', 'companies/pricing/calculations?limit=1')).body.results[0]
  // The same ids seen from another company of the same user are not found.
  for (const [method, path, body] of [
    ['GET', `companies/price-lists/${mine.id}`],
    ['PUT', `companies/price-lists/${mine.id}`, { name: 'X', kind: 'stone', currency: 'PLN' }],
    ['DELETE', `companies/price-lists/${mine.id}`],
    ['GET', `companies/price-lists/${mine.id}/versions`],
    ['GET', `companies/price-lists/${mine.id}/versions/${mine.current_version.id}`],
    ['POST', `companies/price-lists/${mine.id}/import`, { rows: [{ name: 'X' }] }],
    ['GET', `companies/price-lists/${mine.id}/items`],
    ['GET', `companies/pricing/calculations/${calc.id}`],
    ['DELETE', `companies/pricing/calculations/${calc.id}`],
  ]) {
    const res = await as(second, method, path, body)
    assert.equal(res.status, 404, `${method} ${path}`)
  }
  // A version of another list is not a version of this one.
  const lists = (await as(owner, 'GET', 'companies/price-lists?limit=50')).body.results.filter((l) => l.current_version)
  const res = await as(owner, 'GET', `companies/price-lists/${lists[0].id}/versions/${lists[1].current_version.id}`)
  assert.equal(res.status, 404)
  const items = await as(owner, 'GET', `companies/price-lists/${lists[0].id}/items?page=1&limit=1000`)
  assert.equal(items.body.total_results, lists[0].items_count)
})
