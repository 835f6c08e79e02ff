// Customers and registry lookups against the real server binary.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { call, signIn as harnessSignIn, startServer } from './server_harness.mjs'

let server
let owner
let worker
let secondCompanyId

const api = (method, path, opts) => call(server, method, path, opts)
const signIn = (email) => harnessSignIn(server, email)

const as = (who, method, path, body) => api(method, path, { token: who.token, companyId: who.companyId, body })

before(async () => {
  server = await startServer()
  owner = await signIn('owner@demo.kelvane.test')
  worker = await signIn('worker@demo.kelvane.test')
  const companies = await api('GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  assert.ok(secondCompanyId)
})

after(async () => {
  await server?.stop()
})

test('demo directory lists, searches accent-free and pages', async () => {
  const all = await as(owner, 'GET', 'companies/customers?page=1&limit=5')
  assert.equal(all.status, 200)
  assert.ok(all.body.total_results >= 10)
  assert.equal(all.body.results.length, 5)
  assert.equal(all.body.current_page, 1)
  assert.equal(all.body.total_pages, Math.ceil(all.body.total_results / 5))

  const lodz = await as(owner, 'GET', `companies/customers?search=${encodeURIComponent('lodz')}`)
  assert.deepEqual(
    lodz.body.results.map((c) => c.city),
    ['Łódź'],
  )
  const full = await as(owner, 'GET', `companies/customers?search=${encodeURIComponent('Jan Kowalski')}&limit=10`)
  assert.equal(full.body.results[0].last_name, 'Kowalski')
  // LIKE wildcards in the text are plain characters.
  const wild = await as(owner, 'GET', 'companies/customers?search=%25')
  assert.equal(wild.body.total_results, 0)

  const global = await as(owner, 'GET', `companies/search?q=${encodeURIComponent('zając')}`)
  assert.equal(global.status, 200)
  assert.equal(global.body.categories.customers.items[0].name, 'Zając')

  // Every sort answers the rows in its order (NULL first ascending, ASCII case ignored,
  // id breaking ties in the same direction), and pages join up without gaps.
  const nocase = (v) => (v == null ? null : v.replace(/[A-Z]/g, (c) => c.toLowerCase()))
  const keyOf = {
    id: (c) => c.id,
    name: (c) => nocase(c.is_company ? (c.name ?? '') : `${c.first_name ?? ''} ${c.last_name ?? ''}`.trim()),
    email: (c) => nocase(c.email),
    city: (c) => nocase(c.city),
    created_at: (c) => c.created_at,
  }
  const cmp = (a, b) => (a === b ? 0 : a === null ? -1 : b === null ? 1 : a < b ? -1 : 1)
  for (const [sortBy, key] of Object.entries(keyOf)) {
    for (const dir of ['asc', 'desc']) {
      const all = await as(owner, 'GET', `companies/customers?sort_by=${sortBy}&sort_dir=${dir}&limit=100`)
      assert.equal(all.status, 200)
      const sign = dir === 'asc' ? 1 : -1
      const expected = [...all.body.results].sort((a, b) => sign * (cmp(key(a), key(b)) || a.id - b.id))
      assert.deepEqual(
        all.body.results.map((c) => c.id),
        expected.map((c) => c.id),
        `${sortBy} ${dir}`,
      )
      const paged = []
      for (let page = 1; page <= Math.ceil(all.body.total_results / 5); page++) {
        const r = await as(owner, 'GET', `companies/customers?sort_by=${sortBy}&sort_dir=${dir}&limit=5&page=${page}`)
        paged.push(...r.body.results.map((c) => c.id))
      }
      assert.deepEqual(
        paged,
        expected.map((c) => c.id),
        `${sortBy} ${dir} paged`,
      )
    }
  }
  const bad = await as(owner, 'GET', 'companies/customers?sort_by=notes')
  assert.equal(bad.status, 422)
  assert.ok(bad.body.errors.sort_by)
  const injected = await as(
    owner,
    'GET',
    `companies/customers?sort_by=${encodeURIComponent('id;DROP TABLE customers')}`,
  )
  assert.equal(injected.status, 422)
})

test('create validates with kebab-case codes at their fields, counting characters', async () => {
  const cases = [
    [{ is_company: 1, first_name: 'Jan' }, 'name', 'customer-company-name-is-required'],
    [{ is_company: 0 }, 'first_name', 'customer-first-or-last-name-is-required'],
    [
      { is_company: 0, last_name: 'Nowak', email: 'nowak(at)example.pl' },
      'email',
      'customer-email-must-be-a-valid-email-address',
    ],
    [{ is_company: 0, last_name: 'ż'.repeat(256) }, 'last_name', 'customer-last-name-exceeds-maximum-length'],
    [{ is_company: 0, last_name: 'Nowak', phone: 5 }, 'phone', 'customer-phone-must-be-a-string'],
    [{ is_company: 'company', name: 'X' }, 'is_company', 'customer-is-company-must-be-boolean'],
    [
      { is_company: 0, last_name: 'X', regon_id: '1'.repeat(51) },
      'regon_id',
      'customer-regon-id-exceeds-maximum-length',
    ],
  ]
  for (const [body, field, code] of cases) {
    const res = await as(owner, 'POST', 'companies/customers', body)
    assert.equal(res.status, 422, JSON.stringify(body))
    assert.deepEqual(res.body.errors[field], [code], JSON.stringify(res.body))
  }
  // 255 two-byte characters are within the limit (510 bytes).
  const ok = await as(owner, 'POST', 'companies/customers', { is_company: 0, last_name: 'ż'.repeat(255), email: null })
  assert.equal(ok.status, 201)
  assert.equal(ok.body.last_name.length, 255)
  const del = await as(owner, 'DELETE', `companies/customers/${ok.body.id}/delete`)
  assert.equal(del.status, 204)
})

test('create, read, update and notes keep the data; notes are sanitised and limited', async () => {
  const created = await as(owner, 'POST', 'companies/customers', {
    is_company: 1,
    name: '  Granit Test Sp. z o.o. ',
    first_name: 'Ewa',
    last_name: null,
    email: 'EWA@granit.example.pl',
    phone_code: '48',
    phone: '601234567',
    address: 'ul. Długa 5',
    zip_code: '00-001',
    city: 'Warszawa',
    country: 'pl',
    vat_id: '5260250274',
    regon_id: '524713585',
  })
  assert.equal(created.status, 201, JSON.stringify(created.body))
  const id = created.body.id
  assert.equal(created.body.name, 'Granit Test Sp. z o.o.')
  assert.equal(created.body.country, 'PL')
  assert.equal(created.body.is_company, 1)

  const upd = await as(owner, 'PATCH', `companies/customers/${id}/update`, {
    ...created.body,
    is_company: 1,
    city: 'Kraków',
  })
  assert.equal(upd.status, 200)
  const read = await as(owner, 'GET', `companies/customers/${id}`)
  assert.equal(read.body.city, 'Kraków')

  const note = await as(owner, 'PUT', `companies/customers/${id}/notes/update`, {
    notes: '<p onclick="x()">Hi <script>alert(1)</script><b>there</b></p>',
  })
  assert.equal(note.status, 200)
  assert.equal((await as(owner, 'GET', `companies/customers/${id}`)).body.notes, '<p>Hi <b>there</b></p>')
  const exact = await as(owner, 'PUT', `companies/customers/${id}/notes/update`, {
    notes: `<p>${'ł'.repeat(15000)}</p>`,
  })
  assert.equal(exact.status, 200)
  const over = await as(owner, 'PUT', `companies/customers/${id}/notes/update`, {
    notes: `<p>${'ł'.repeat(15001)}</p>`,
  })
  assert.equal(over.status, 422)
  assert.deepEqual(over.body.errors.notes, ['customer-notes-exceeds-maximum-length'])
  // An update without notes leaves them alone.
  await as(owner, 'PATCH', `companies/customers/${id}/update`, { is_company: 1, name: 'Granit Test' })
  assert.equal((await as(owner, 'GET', `companies/customers/${id}`)).body.notes.length, 15007)

  const usage = await as(owner, 'GET', `companies/customers/${id}/usage`)
  assert.deepEqual(usage.body, { quotes_count: 0, orders_count: 0, total: 0 })
})

test('another company, missing rights and bad ids are refused', async () => {
  const theirs = await api('GET', 'companies/customers?limit=100', { token: owner.token, companyId: secondCompanyId })
  assert.equal(theirs.status, 200)
  const foreignId = theirs.body.results[0].id
  for (const [method, path, body] of [
    ['GET', `companies/customers/${foreignId}`],
    ['PATCH', `companies/customers/${foreignId}/update`, { is_company: 0, last_name: 'X' }],
    ['PUT', `companies/customers/${foreignId}/notes/update`, { notes: 'x' }],
    ['DELETE', `companies/customers/${foreignId}/delete`],
    ['GET', `companies/customers/${foreignId}/usage`],
  ]) {
    const res = await as(owner, method, path, body)
    assert.equal(res.status, 404, `${method} ${path}`)
    assert.equal(res.body.message, 'customer-not-found')
  }
  assert.equal((await as(owner, 'GET', 'companies/customers/abc')).status, 404)
  const denied = await as(worker, 'GET', 'companies/customers')
  assert.equal(denied.status, 403)
  assert.equal(denied.body.message, 'no-module-permission')
  assert.equal((await api('GET', 'companies/customers')).status, 401)
})

test('delete answers usage from declared references only; tables are never discovered', async () => {
  const created = await as(owner, 'POST', 'companies/customers', {
    is_company: 0,
    first_name: 'Linked',
    last_name: 'Customer',
  })
  const id = created.body.id
  // A table that merely has a customer_id column is not a reference: only modules that
  // declare one are counted (the declared case is covered in core_kit_test.cpp).
  execFileSync('sqlite3', [
    server.db,
    'CREATE TABLE IF NOT EXISTS archived_offers (id INTEGER PRIMARY KEY, company_id INTEGER, customer_id INTEGER, secret TEXT);' +
      `INSERT INTO archived_offers (company_id, customer_id, secret) VALUES (${owner.companyId}, ${id}, 'x');`,
  ])
  const usage = await as(owner, 'GET', `companies/customers/${id}/usage`)
  assert.deepEqual(usage.body, { quotes_count: 0, orders_count: 0, total: 0 })
  const linked = await as(owner, 'GET', `companies/customers/${id}/quotes`)
  assert.deepEqual(linked.body.results, [])
  assert.equal((await as(owner, 'DELETE', `companies/customers/${id}/delete`)).status, 204)
  assert.equal((await as(owner, 'GET', `companies/customers/${id}`)).status, 404)
})

test('registry lookup checks digits and checksums before asking; address suggestions', async () => {
  const found = await as(owner, 'GET', 'registry/company?nip=5260700004')
  assert.equal(found.status, 200)
  assert.equal(found.body.city, 'Warszawa')
  assert.match(found.body.regon_id, /^\d{9}$/)
  const byRegon = await as(owner, 'GET', `registry/company?regon=${found.body.regon_id}`)
  assert.equal(byRegon.body.vat_id, '5260700004')
  const closed = await as(owner, 'GET', 'registry/company?nip=9571100001')
  assert.equal(closed.body.activity_end_date, '2023-06-30')

  const missing = await as(owner, 'GET', 'registry/company?nip=1234563218')
  assert.equal(missing.status, 404)
  assert.equal(missing.body.message, 'registry-company-not-found')
  for (const q of ['nip=5260250275', 'regon=123456786', 'nip=526-025-02-74', 'nip=abc']) {
    const bad = await as(owner, 'GET', `registry/company?${q}`)
    assert.equal(bad.status, 422, q)
  }
  assert.equal((await api('GET', 'registry/company?nip=5260700004')).status, 401)

  const addr = await as(
    owner,
    'GET',
    `address/autocomplete?query=${encodeURIComponent('Kosciuszki 10 łódź')}&country=PL&language=pl`,
  )
  assert.equal(addr.status, 200)
  assert.deepEqual(
    { address: addr.body[0].address, city: addr.body[0].city, country_code: addr.body[0].country_code },
    { address: 'Kościuszki 10', city: 'Łódź', country_code: 'PL' },
  )
  assert.match(addr.body[0].zip_code, /^\d\d-\d\d\d$/)
  assert.deepEqual((await as(owner, 'GET', 'address/autocomplete?query=ab')).body, [])
  assert.deepEqual((await as(owner, 'GET', 'address/autocomplete?query=Berlin&country=DE')).body, [])
})

test('global search finds customers through the company text index, Polish letters and word starts included', async () => {
  const created = []
  for (const [first, last, city] of [
    ['Łucja', 'Żółtowska', 'Gdańsk'],
    ['Grzegorz', 'Źdźbłowski', 'Łęczyca'],
    ['Ścibor', 'Żółtowski', 'Kraków'],
  ]) {
    const res = await as(owner, 'POST', 'companies/customers', {
      is_company: 0,
      first_name: first,
      last_name: last,
      city,
    })
    assert.equal(res.status, 201)
    created.push(res.body.id)
  }
  const search = async (q) => (await as(owner, 'GET', `companies/search?q=${encodeURIComponent(q)}&limit=20`)).body
  // Each of these the former LIKE scan over the folded text answered too.
  for (const [q, names] of [
    ['Żółtow', ['Łucja Żółtowska', 'Ścibor Żółtowski']],
    ['zoltow', ['Łucja Żółtowska', 'Ścibor Żółtowski']],
    ['ŻÓŁTOWSKA', ['Łucja Żółtowska']],
    ['źdźbło', ['Grzegorz Źdźbłowski']],
    ['Łęczyca', ['Grzegorz Źdźbłowski']],
    ['Łucja Żółt', ['Łucja Żółtowska']],
    ['zd', ['Grzegorz Źdźbłowski']], // two letters: the start of a word
    ['Śc', ['Ścibor Żółtowski']],
  ]) {
    const found = (await search(q)).categories.customers
    assert.ok(found, q)
    const ours = found.items.filter((i) => created.includes(i.id)).map((i) => i.name)
    assert.deepEqual(ours, names, q)
  }
  // Sorted by name and counted in full, beyond the items shown.
  const two = (await as(owner, 'GET', `companies/search?q=${encodeURIComponent('żółtow')}&limit=1`)).body
  assert.equal(two.categories.customers.total_count, 2)
  assert.deepEqual(
    two.categories.customers.items.map((i) => i.name),
    ['Łucja Żółtowska'],
  )
  // Another company's customers stay out; nothing matching leaves the category out.
  const other = await api('GET', `companies/search?q=${encodeURIComponent('żółtow')}`, {
    token: owner.token,
    companyId: secondCompanyId,
  })
  assert.equal(other.status, 200)
  assert.equal(other.body.categories.customers, undefined)
  assert.equal((await search('qqxxqq')).categories.customers, undefined)
  assert.equal((await search('%_')).categories.customers, undefined)
  for (const id of created) await as(owner, 'DELETE', `companies/customers/${id}/delete`)
})
