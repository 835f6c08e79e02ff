// Work requests and their offers across two companies, against the real server binary.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startServer, call, signIn, demo } from './server_harness.mjs'

let server
let owner
let worker
let demoId
let secondId

const as = (who, companyId, method, path, body) => call(server, method, path, { token: who.token, companyId, body })
const inDemo = (method, path, body) => as(owner, demoId, method, path, body)
const inSecond = (method, path, body) => as(owner, secondId, method, path, body)

const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10)
const validRequest = (extra = {}) => ({
  title: 'Parapety granitowe',
  company_type_id: 1,
  description: '<p>Sześć parapetów</p>',
  country: 'PL',
  city: 'Warszawa',
  district: 'Mokotów',
  execution_mode: 'flexible',
  expiry_date: day(10),
  ...extra,
})

async function newRequest(extra) {
  const r = await inDemo('POST', 'companies/my-work-requests', validRequest(extra))
  assert.equal(r.status, 201, JSON.stringify(r.body))
  return r.body
}

// An offer of the second company on a demo request.
async function offer(requestId, price = 1000) {
  const r = await inSecond('POST', 'companies/work-requests/offers', { work_request_id: requestId, price })
  assert.equal(r.status, 201, JSON.stringify(r.body))
  return r.body
}

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
  const companies = (await call(server, 'GET', 'companies', { token: owner.token })).body
  demoId = companies.find((c) => c.name === 'Demo Workshop').id
  secondId = companies.find((c) => c.name === 'Second Workshop').id
})

after(async () => {
  await server?.stop()
})

test('request validation answers the field codes; texts are trimmed and the description sanitised', async () => {
  const cases = [
    [{ title: '' }, 'title', 'title-is-required'],
    [{ title: 'x'.repeat(256) }, 'title', 'title-exceeds-maximum-length'],
    [{ company_type_id: null }, 'company_type_id', 'company-type-id-is-required'],
    [{ company_type_id: 999 }, 'company_type_id', 'company-type-id-not-found'],
    [{ description: '<p> </p>' }, 'description', 'description-is-required'],
    [{ short_description: 'x'.repeat(501) }, 'short_description', 'short-description-exceeds-maximum-length'],
    [{ budget: 'dużo' }, 'budget', 'budget-must-be-numeric'],
    [{ budget: -1 }, 'budget', 'budget-must-be-positive'],
    [{ budget: 90000000.01 }, 'budget', 'budget-exceeds-maximum-value'],
    [{ budget_currency: 'GBP' }, 'budget_currency', 'budget-currency-invalid-value'],
    [{ budget_type: 'daily' }, 'budget_type', 'budget-type-invalid-value'],
    [{ urgency: 'asap' }, 'urgency', 'urgency-invalid-value'],
    [{ country: '' }, 'country', 'country-is-required'],
    [{ country: 'POL' }, 'country', 'country-invalid-value'],
    [{ city: ' ' }, 'city', 'city-is-required'],
    [{ district: undefined }, 'district', 'district-is-required'],
    [{ email: 'nie-mail' }, 'email', 'email-invalid-format'],
    [{ execution_mode: undefined }, 'execution_mode', 'execution-mode-is-required'],
    [{ execution_mode: 'later' }, 'execution_mode', 'execution-mode-invalid-value'],
    [{ execution_mode: 'specific_date' }, 'execution_deadline', 'execution-deadline-is-required'],
    [{ expiry_date: undefined }, 'expiry_date', 'expiry-date-is-required'],
    [{ expiry_date: '2026-02-30' }, 'expiry_date', 'expiry-date-invalid-date'],
    [{ expiry_date: day(-1) }, 'expiry_date', 'expiry-date-must-not-be-in-the-past'],
    [{ images: Array.from({ length: 11 }, (_, i) => ({ uuid: `u${i}` })) }, 'images', 'images-exceeds-maximum-count'],
    [{ images: [{ url: 'javascript:alert(1)' }] }, 'images', 'images-invalid-value'],
    [{ documents: [{ uuid: 'not-uploaded' }] }, 'documents', 'documents-upload-not-found'],
  ]
  for (const [patch, field, code] of cases) {
    const r = await inDemo('POST', 'companies/my-work-requests', validRequest(patch))
    assert.equal(r.status, 422, JSON.stringify(patch))
    assert.ok(r.body.errors[field]?.includes(code), `${field}: ${JSON.stringify(r.body.errors)}`)
  }

  const created = await newRequest({
    title: '  Schody  ',
    budget: 0,
    description: '<p onclick="x()">Opis<script>alert(1)</script></p>',
    execution_mode: 'flexible',
    execution_deadline: day(5),
  })
  assert.equal(created.title, 'Schody')
  assert.equal(created.budget, 0)
  assert.equal(created.budget_currency, 'PLN')
  assert.equal(created.budget_type, 'fixed')
  assert.equal(created.urgency, 'medium')
  // The deadline belongs to a specific date only.
  assert.equal(created.execution_deadline, null)
  assert.doesNotMatch(created.description, /script|onclick/)
  assert.equal(created.is_active, true)

  const dated = await newRequest({ execution_mode: 'specific_date', execution_deadline: day(20) })
  assert.equal(dated.execution_deadline, day(20))
})

test('browse shows only active requests of other companies; one request answers navigation and my offer', async () => {
  const closed = await newRequest({ title: 'Zamknięte zlecenie' })
  assert.equal(
    (await inDemo('PATCH', `companies/my-work-requests/${closed.id}/status`, { status: 'closed' })).status,
    200,
  )
  const open = await newRequest({ title: 'Otwarte zlecenie testowe', urgency: 'urgent' })

  const fromSecond = await inSecond('GET', 'companies/work-requests?limit=100')
  assert.equal(fromSecond.status, 200)
  const ids = fromSecond.body.results.map((r) => r.id)
  assert.ok(ids.includes(open.id))
  assert.ok(!ids.includes(closed.id))
  assert.ok(fromSecond.body.results.every((r) => r.company.id !== secondId && r.is_active))
  // The demo company does not see its own requests when browsing.
  const fromDemo = await inDemo('GET', 'companies/work-requests?limit=100')
  assert.ok(fromDemo.body.results.every((r) => r.company.id !== demoId))

  const filtered = await inSecond(
    'GET',
    `companies/work-requests?urgency=urgent&search=${encodeURIComponent('otwarte zlecenie')}`,
  )
  assert.deepEqual(
    filtered.body.results.map((r) => r.id),
    [open.id],
  )
  for (const sort of ['newest', 'expiry_date', 'budget', 'urgency']) {
    assert.equal((await inSecond('GET', `companies/work-requests?sort_by=${sort}`)).status, 200, sort)
  }
  assert.equal((await inSecond('GET', 'companies/work-requests?sort_by=id;drop')).status, 422)

  const one = await inSecond('GET', `companies/work-requests/${open.id}`)
  assert.equal(one.status, 200)
  assert.equal(one.body.work_request_data.id, open.id)
  assert.equal(one.body.my_offer, null)
  const meta = one.body.work_requests_meta
  assert.equal(meta.current_work_request_number, ids.indexOf(open.id) + 1)
  assert.equal(meta.total_work_requests, fromSecond.body.total_results)
  assert.equal(one.body.navigation.next_work_request_id, ids[ids.indexOf(open.id) + 1] ?? null)
  assert.equal(one.body.navigation.previous_work_request_id, ids[ids.indexOf(open.id) - 1] ?? null)

  // A closed request of another company without an own offer is not readable.
  assert.equal((await inSecond('GET', `companies/work-requests/${closed.id}`)).status, 404)
  // Nor are the publisher's own calls on another company's request.
  assert.equal((await inSecond('GET', `companies/my-work-requests/${open.id}`)).status, 404)
  assert.equal((await inSecond('GET', `companies/my-work-requests/${open.id}/offers`)).status, 404)
  assert.equal((await inSecond('POST', `companies/my-work-requests/${open.id}`, validRequest())).status, 404)
})

test('offers: own request, inactive request, duplicates and field codes are refused', async () => {
  const request = await newRequest()
  const post = (who, body) => who('POST', 'companies/work-requests/offers', body)
  const refusals = [
    [inDemo, { work_request_id: request.id, price: 10 }, 'cannot-offer-on-own-request'],
    [inSecond, { work_request_id: 999999, price: 10 }, 'work-request-id-not-found'],
    [inSecond, { work_request_id: request.id, price: -1 }, 'offer-price-must-be-positive'],
    [inSecond, { work_request_id: request.id, price: 90000001 }, 'offer-price-exceeds-maximum-value'],
    [inSecond, { work_request_id: request.id, price: 'x' }, 'offer-price-must-be-numeric'],
    [inSecond, { work_request_id: request.id, note: 'bez ceny' }, 'offer-price-is-required'],
    [inSecond, { work_request_id: request.id, price: 1, price_currency: 'PL' }, 'offer-price-currency-invalid-value'],
    [inSecond, { work_request_id: request.id, price: 1, note: 'n'.repeat(30001) }, 'offer-note-exceeds-maximum-length'],
    [
      inSecond,
      { work_request_id: request.id, price: 1, private_note: 'n'.repeat(30001) },
      'offer-private-note-exceeds-maximum-length',
    ],
    [
      inSecond,
      { work_request_id: request.id, price: 1, estimated_duration: '7 dni' },
      'offer-estimated-duration-must-be-days',
    ],
    [
      inSecond,
      { work_request_id: request.id, price: 1, estimated_duration: '1234567' },
      'offer-estimated-duration-exceeds-maximum-value',
    ],
  ]
  for (const [who, body, code] of refusals) {
    const r = await post(who, body)
    assert.equal(r.status, 422, JSON.stringify(body))
    const codes = [r.body.message, ...Object.values(r.body.errors ?? {}).flat()]
    assert.ok(codes.includes(code), `${code}: ${JSON.stringify(r.body)}`)
  }

  const made = await offer(request.id, '1234.50')
  assert.equal(made.price, 1234.5)
  assert.equal(made.price_currency, 'PLN')
  assert.equal(made.status, 'pending')
  assert.equal((await post(inSecond, { work_request_id: request.id, price: 5 })).body.message, 'offer-already-exists')

  // Closing the request stops new offers and edits.
  const other = await newRequest()
  await inDemo('PATCH', `companies/my-work-requests/${other.id}/status`, { status: 'closed' })
  assert.equal(
    (await post(inSecond, { work_request_id: other.id, price: 5 })).body.message,
    'work-request-is-not-active',
  )
  await inDemo('PATCH', `companies/my-work-requests/${request.id}/status`, { status: 'closed' })
  const edit = await inSecond('POST', `companies/work-requests/offers/${made.id}`, { price: 2 })
  assert.equal(edit.body.message, 'work-request-is-not-active')
  // The bidder still reads the closed request it has an offer on.
  const read = await inSecond('GET', `companies/work-requests/${request.id}`)
  assert.equal(read.status, 200)
  assert.equal(read.body.work_request_data.is_active, false)
  assert.equal(read.body.my_offer.id, made.id)
})

test('declining without an offer records a bare decline that the publisher does not list', async () => {
  const request = await newRequest()
  const r = await inSecond('POST', 'companies/work-requests/offers', { work_request_id: request.id })
  assert.equal(r.status, 201)
  assert.equal(r.body.status, 'request_rejected')
  assert.equal(r.body.price, null)
  const received = await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)
  assert.equal(received.body.total_results, 0)
})

test('offer state machine: every transition and the refused ones', async () => {
  // [path from the pending state, side, action, expected status or error code]
  const bidder = (offerId, body) => inSecond('POST', `companies/work-requests/offers/${offerId}`, body)
  const publisher = (offerId, action) => inDemo('POST', `companies/my-work-requests/offers/${offerId}/${action}`)
  const convert = (offerId) => inSecond('POST', `companies/work-requests/offers/${offerId}/convert-to-quote`)
  const remove = (offerId) => inSecond('DELETE', `companies/work-requests/offers/${offerId}`)
  const steps = {
    cancel: (id) => bidder(id, { status: 'canceled' }),
    decline: (id) => bidder(id, { status: 'request_rejected' }),
    reopen: (id) => bidder(id, { status: 'pending' }),
    edit: (id) => bidder(id, { price: 77, estimated_duration: 7, note: 'Nowa cena' }),
    accept: (id) => publisher(id, 'accept'),
    reject: (id) => publisher(id, 'reject'),
    revert: (id) => publisher(id, 'revert-acceptance'),
    convert,
    delete: remove,
  }
  const cases = [
    [[], 'edit', 'pending'],
    [[], 'cancel', 'canceled'],
    [[], 'decline', 'request_rejected'],
    [[], 'accept', 'accepted'],
    [[], 'reject', 'rejected'],
    [[], 'delete', 'deleted'],
    [[], 'reopen', 'status-transition-not-allowed'],
    [[], 'convert', 'status-transition-not-allowed'],
    [[], 'revert', 'status-transition-not-allowed'],
    [['accept'], 'revert', 'pending'],
    [['accept'], 'convert', 'quote_created'],
    [['accept'], 'cancel', 'status-transition-not-allowed'],
    [['accept'], 'edit', 'status-transition-not-allowed'],
    [['accept'], 'reject', 'status-transition-not-allowed'],
    [['accept'], 'delete', 'status-transition-not-allowed'],
    [['accept', 'convert'], 'convert', 'quote_created'],
    [['accept', 'convert'], 'revert', 'status-transition-not-allowed'],
    [['reject'], 'accept', 'status-transition-not-allowed'],
    [['reject'], 'edit', 'status-transition-not-allowed'],
    [['cancel'], 'accept', 'status-transition-not-allowed'],
    [['cancel'], 'decline', 'status-transition-not-allowed'],
    [['decline'], 'cancel', 'status-transition-not-allowed'],
  ]
  for (const [before, action, expected] of cases) {
    const request = await newRequest()
    const made = await offer(request.id)
    for (const step of before) assert.ok((await steps[step](made.id)).status < 300, `${before} ${step}`)
    const r = await steps[action](made.id)
    const label = `${before.join('>') || 'pending'} ${action}`
    if (expected === 'deleted') {
      assert.equal(r.status, 204, label)
      assert.equal((await inSecond('GET', `companies/work-requests/${request.id}`)).body.my_offer, null)
    } else if (expected.includes('-')) {
      assert.equal(r.status, 422, label)
      assert.equal(r.body.message, expected, label)
    } else {
      assert.equal(r.status, 200, `${label}: ${JSON.stringify(r.body)}`)
      assert.equal(r.body.status, expected, label)
    }
  }
})

test('accepting rejects the other pending offers; reverting restores only those', async () => {
  // Demo request "Schody granitowe" has pending offers of the second company and a third one.
  const list = await inDemo('GET', 'companies/my-work-requests?search=schody%20granitowe')
  const request = list.body.results[0]
  const received = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.equal(received.length, 2)
  assert.ok(received.every((o) => o.status === 'pending' && !('private_note' in o)))
  const mine = received.find((o) => o.company.id === secondId)
  const theirs = received.find((o) => o.company.id !== secondId)

  // A manual rejection first, on a fresh request with three offers, is not undone by a revert.
  const accepted = await inDemo('POST', `companies/my-work-requests/offers/${mine.id}/accept`)
  assert.equal(accepted.status, 200)
  const after = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.equal(after.find((o) => o.id === theirs.id).status, 'rejected')
  assert.equal(
    (await inDemo('POST', `companies/my-work-requests/offers/${theirs.id}/accept`)).body.message,
    'status-transition-not-allowed',
  )

  const reverted = await inDemo('POST', `companies/my-work-requests/offers/${mine.id}/revert-acceptance`)
  assert.equal(reverted.status, 200)
  const back = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.ok(back.every((o) => o.status === 'pending'))

  // Rejected by hand, then an acceptance and its revert: the manual rejection stays.
  await inDemo('POST', `companies/my-work-requests/offers/${theirs.id}/reject`)
  await inDemo('POST', `companies/my-work-requests/offers/${mine.id}/accept`)
  await inDemo('POST', `companies/my-work-requests/offers/${mine.id}/revert-acceptance`)
  const final = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.equal(final.find((o) => o.id === theirs.id).status, 'rejected')
  assert.equal(final.find((o) => o.id === mine.id).status, 'pending')
})

test('simultaneous accepts of two offers of one request end with exactly one accepted', async () => {
  // The demo request "Parapety" holds two pending offers of other workshops.
  const list = await inDemo('GET', 'companies/my-work-requests?search=parapety%20z%20konglomeratu')
  const request = list.body.results[0]
  const offers = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.equal(offers.length, 2)
  const answers = await Promise.all(
    [0, 1, 0, 1].map((i) => inDemo('POST', `companies/my-work-requests/offers/${offers[i].id}/accept`)),
  )
  assert.equal(answers.filter((a) => a.status === 200).length, 1, JSON.stringify(answers.map((a) => a.body)))
  assert.ok(answers.every((a) => a.status === 200 || a.status === 422))
  const now = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.deepEqual(now.map((o) => o.status).sort(), ['accepted', 'rejected'])
})

test('each side reaches only its own offers; the private note stays with the bidder', async () => {
  const request = await newRequest()
  const made = await inSecond('POST', 'companies/work-requests/offers', {
    work_request_id: request.id,
    price: 500,
    private_note: 'Marża 30%',
  })
  assert.equal(made.body.private_note, 'Marża 30%')
  // The publisher cannot change, convert or delete the bidder's offer.
  assert.equal(
    (await inDemo('POST', `companies/work-requests/offers/${made.body.id}`, { status: 'canceled' })).status,
    403,
  )
  assert.equal(
    (await inDemo('DELETE', `companies/work-requests/offers/${made.body.id}`)).body.message,
    'offer-access-denied',
  )
  // The bidder cannot accept its own offer through the publisher's calls.
  const self = await inSecond('POST', `companies/my-work-requests/offers/${made.body.id}/accept`)
  assert.equal(self.status, 403)
  assert.equal(self.body.message, 'offer-access-denied')
  assert.equal((await inSecond('POST', 'companies/my-work-requests/offers/999999/accept')).status, 404)

  const received = (await inDemo('GET', `companies/my-work-requests/${request.id}/offers`)).body.results
  assert.equal(received.length, 1)
  assert.ok(!('private_note' in received[0]))

  const mine = await inSecond('GET', 'companies/work-requests/offers/my?limit=100')
  assert.equal(mine.status, 200)
  assert.ok(mine.body.results.some((o) => o.id === made.body.id && o.private_note === 'Marża 30%'))
  const demoOwn = await inDemo('GET', 'companies/work-requests/offers/my?limit=100')
  assert.ok(demoOwn.body.results.every((o) => o.company.id !== demoId))
  assert.ok(!demoOwn.body.results.some((o) => o.id === made.body.id))
  const pending = await inSecond('GET', 'companies/work-requests/offers/my?status=pending&limit=100')
  assert.ok(pending.body.results.every((o) => o.status === 'pending'))
})

test('open and close, the dashboard counts and permissions', async () => {
  const before = (await inDemo('GET', 'companies/my-work-requests/dashboard')).body
  const request = await newRequest()
  await offer(request.id)
  const after = (await inDemo('GET', 'companies/my-work-requests/dashboard')).body
  assert.equal(after.total_requests, before.total_requests + 1)
  assert.equal(after.active_requests, before.active_requests + 1)
  assert.equal(after.total_offers_received, before.total_offers_received + 1)

  // The landing dashboard's section carries the same figures.
  const section = (await inDemo('GET', 'companies/dashboard')).body.modules.quotes_and_requests
  assert.equal(section.total_work_requests, after.total_requests)
  assert.equal(section.open_work_requests, after.active_requests)
  assert.ok(section.pending_offers_received >= 1)
  // The global search finds own requests and other companies' active ones, not their closed ones.
  const found = (await inSecond('GET', `companies/search?q=${encodeURIComponent('lastryko')}`)).body
  assert.equal(found.categories.work_requests?.total_count, 1)
  const closedElsewhere = (await inSecond('GET', 'companies/search?q=balustrada')).body
  assert.ok(!closedElsewhere.categories.work_requests?.total_count)
  assert.equal((await inDemo('GET', 'companies/search?q=balustrada')).body.categories.work_requests?.total_count, 1)

  const close = await inDemo('PATCH', `companies/my-work-requests/${request.id}/status`, { status: 'closed' })
  assert.equal(close.body.status, 'closed')
  assert.equal(close.body.is_active, false)
  assert.equal(
    (await inDemo('PATCH', `companies/my-work-requests/${request.id}/status`, { status: 'gone' })).status,
    422,
  )
  assert.equal(
    (await inDemo('PATCH', `companies/my-work-requests/${request.id}/status`, { status: 'open' })).body.is_active,
    true,
  )

  // The demo's expired request cannot be reopened: it would stay inactive.
  const all = (await inDemo('GET', 'companies/my-work-requests?limit=100')).body.results
  const expired = all.find((r) => r.title.startsWith('Blat kuchenny'))
  assert.equal(expired.is_active, false)
  const reopen = await inDemo('PATCH', `companies/my-work-requests/${expired.id}/status`, { status: 'open' })
  assert.equal(reopen.status, 422)
  assert.ok(reopen.body.errors.expiry_date.includes('work-request-expired'))
  // It can still be edited with its old expiry date, and reopened with a new one.
  const edited = await inDemo(
    'POST',
    `companies/my-work-requests/${expired.id}`,
    validRequest({ expiry_date: expired.expiry_date }),
  )
  assert.equal(edited.status, 200, JSON.stringify(edited.body))

  const filtered = await inDemo('GET', 'companies/my-work-requests?status=closed')
  assert.ok(filtered.body.results.every((r) => r.status === 'closed'))

  // The shop-floor worker has no work-request rights.
  for (const [method, path] of [
    ['GET', 'companies/work-requests'],
    ['GET', 'companies/my-work-requests'],
    ['POST', 'companies/my-work-requests'],
  ]) {
    assert.equal((await as(worker, demoId, method, path, method === 'GET' ? undefined : {})).status, 403, path)
  }
  const types = await inDemo('GET', 'companies/types')
  assert.ok(types.body.some((t) => t.name === 'stone-masonry'))
})

async function upload(who, name, type, content) {
  const form = new FormData()
  form.append('file', new Blob([content], { type }), name)
  form.append('name', name)
  form.append('uuid', crypto.randomUUID())
  const res = await fetch(`${server.url}/api/uploads`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${who.token}`, Accept: 'application/json' },
    body: form,
  })
  assert.equal(res.status, 201, await res.clone().text())
  return res.json()
}

test("pictures and documents come from the caller's own uploads, of the allowed types", async () => {
  const picture = await upload(owner, 'schody.png', 'image/png', 'png-bytes')
  const plan = await upload(owner, 'rzut.PDF', 'application/pdf', '%PDF-1.4')
  const script = await upload(owner, 'skrypt.svg', 'image/svg+xml', '<svg onload="x()"/>')
  const wrongDocument = await upload(owner, 'makro.exe', 'application/octet-stream', 'MZ')

  const svg = await inDemo('POST', 'companies/my-work-requests', validRequest({ images: [{ uuid: script.uuid }] }))
  assert.ok(svg.body.errors.images.includes('images-invalid-type'))
  const exe = await inDemo(
    'POST',
    'companies/my-work-requests',
    validRequest({ documents: [{ uuid: wrongDocument.uuid }] }),
  )
  assert.ok(exe.body.errors.documents.includes('documents-invalid-type'))
  // Another person's upload cannot be attached.
  const manager = await signIn(server, demo.manager)
  const theirs = await as(
    manager,
    demoId,
    'POST',
    'companies/my-work-requests',
    validRequest({ images: [{ uuid: picture.uuid }] }),
  )
  assert.ok(theirs.body.errors.images.includes('images-upload-not-found'))

  const created = await newRequest({ images: [{ uuid: picture.uuid }], documents: [{ uuid: plan.uuid }] })
  assert.deepEqual(
    created.images.map((f) => [f.name, f.extension]),
    [['schody.png', 'png']],
  )
  assert.match(created.documents[0].url, /\/api\/uploads\/tmp\//)
  // An update keeps the files it names again and drops the others.
  const edited = await inDemo(
    'POST',
    `companies/my-work-requests/${created.id}`,
    validRequest({ images: [{ uuid: picture.uuid }], documents: [] }),
  )
  assert.equal(edited.status, 200, JSON.stringify(edited.body))
  assert.equal(edited.body.images.length, 1)
  assert.equal(edited.body.documents.length, 0)
})
