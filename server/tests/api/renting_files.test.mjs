// Machine photos and documents, categories and labels against the real server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { randomUUID } from 'node:crypto'
import { call, signIn, startServer } from './server_harness.mjs'

let server
let owner
let secondCompanyId

const E = 'companies/renting/equipment'
const C = 'companies/renting/categories'
const as = (method, p, body, company) =>
  call(server, method, p, { token: owner.token, companyId: company ?? owner.companyId, body })

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)
const PDF = Buffer.from('%PDF-1.4\n%\u00e2\u00e3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n')

// A temporary upload of the signed-in owner (what the upload widget does first).
async function upload(name, bytes, token = owner.token) {
  const form = new FormData()
  const uuid = randomUUID()
  form.append('file', new Blob([bytes]), name)
  form.append('name', name)
  form.append('uuid', uuid)
  const res = await fetch(`${server.url}/api/uploads`, {
    method: 'POST',
    body: form,
    headers: { Authorization: `Bearer ${token}` },
  })
  assert.equal(res.status, 201)
  return uuid
}

const fetchFile = (url, company = owner.companyId) =>
  fetch(`${server.url}/api/${url}`, {
    headers: { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(company) },
  })

const storedFiles = () => fs.readdirSync(path.join(server.dir, 'uploads', 'renting'))

before(async () => {
  server = await startServer()
  owner = await signIn(server, 'owner@demo.kelvane.test')
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
})

after(async () => {
  await server?.stop()
})

test('photos and documents: attached from uploads, served to the company only, replaced and removed', async () => {
  const photo = await upload('agregat.png', PNG)
  const manual = await upload('instrukcja.pdf', PDF)
  const added = await as('POST', `${E}/add`, {
    name: 'Agregat 3 kW',
    quantity_available: 1,
    images: [{ uuid: photo }],
    documents: [{ uuid: manual }],
  })
  assert.equal(added.status, 201, JSON.stringify(added.body))
  const id = added.body.id
  const machine = (await as('GET', `${E}/${id}`)).body
  assert.equal(machine.images.length, 1)
  assert.equal(machine.documents[0].name, 'instrukcja.pdf')
  assert.equal(machine.image_url, machine.images[0].url)

  const picture = await fetchFile(machine.images[0].url)
  assert.equal(picture.status, 200)
  assert.equal(picture.headers.get('content-type'), 'image/png')
  assert.deepEqual(Buffer.from(await picture.arrayBuffer()), PNG)
  const doc = await fetchFile(machine.documents[0].url)
  assert.match(doc.headers.get('content-disposition'), /^attachment/)
  // Another company, or no sign-in, gets nothing.
  assert.equal((await fetchFile(machine.images[0].url, secondCompanyId)).status, 404)
  assert.equal((await fetch(`${server.url}/api/${machine.images[0].url}`)).status, 401)

  // The upload was used up: it cannot be attached a second time.
  const again = await as('POST', `${E}/add`, { name: 'Kopia', images: [{ uuid: photo }] })
  assert.equal(again.status, 422)
  assert.deepEqual(again.body.errors.images, ['upload-not-found'])

  // Keeping the document by id and sending no photos removes the photo from disk too.
  const before = storedFiles().length
  const second = await upload('drugie.jpg', Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10]))
  const kept = await as('PUT', `${E}/${id}/update`, {
    images: [{ uuid: second }],
    documents: [{ id: machine.documents[0].id }],
  })
  assert.equal(kept.status, 204, JSON.stringify(kept.body))
  const after = (await as('GET', `${E}/${id}`)).body
  assert.equal(after.images.length, 1)
  assert.notEqual(after.images[0].id, machine.images[0].id)
  assert.equal(after.documents[0].id, machine.documents[0].id)
  assert.equal(storedFiles().length, before)
  assert.equal((await fetchFile(machine.images[0].url)).status, 404)

  // Duplicating copies the files; deleting the copy removes its files only.
  const copy = (await as('POST', `${E}/${id}/duplicate`, {})).body.id
  const copied = (await as('GET', `${E}/${copy}`)).body
  assert.equal(copied.images.length, 1)
  assert.equal(storedFiles().length, before + 2)
  assert.equal((await as('DELETE', `${E}/${copy}/delete`)).status, 204)
  assert.equal(storedFiles().length, before)
  assert.equal((await fetchFile(after.images[0].url)).status, 200)
})

test('uploads are refused for a wrong type, a forged picture, a foreign upload or a file of another machine', async () => {
  const owner2 = await signIn(server, 'manager@demo.kelvane.test')
  const text = await upload('notatka.txt', Buffer.from('hello'))
  const forged = await upload('zdjecie.png', Buffer.from('<svg onload=alert(1)>'))
  const exe = await upload('instrukcja.exe', Buffer.from('MZ'))
  const foreign = await upload('cudze.png', PNG, owner2.token)
  const other = await as('POST', `${E}/add`, { name: 'Inna', images: [{ uuid: await upload('x.png', PNG) }] })
  const otherFile = (await as('GET', `${E}/${other.body.id}`)).body.images[0].id
  const cases = [
    [{ images: [{ uuid: text }] }, 'images', 'file-type-not-allowed'],
    [{ images: [{ uuid: forged }] }, 'images', 'file-content-mismatch'],
    [{ documents: [{ uuid: exe }] }, 'documents', 'file-type-not-allowed'],
    [{ documents: [{ uuid: await upload('foto.png', PNG) }] }, 'documents', 'file-type-not-allowed'],
    [{ images: [{ uuid: foreign }] }, 'images', 'upload-not-found'],
    [{ images: [{ id: otherFile }] }, 'images', 'file-not-found'],
    [{ images: ['/etc/passwd'] }, 'images', 'images-are-invalid'],
    [{ documents: 'plik.pdf' }, 'documents', 'documents-are-invalid'],
  ]
  const id = (await as('POST', `${E}/add`, { name: 'Frezarka' })).body.id
  const before = storedFiles().length
  for (const [body, field, code] of cases) {
    const res = await as('PUT', `${E}/${id}/update`, body)
    assert.equal(res.status, 422, `${JSON.stringify(body)} → ${res.status}`)
    assert.deepEqual(res.body.errors[field], [code], JSON.stringify(body))
  }
  // Nothing half-saved: no files written, the name unchanged by a refused write.
  const bad = await as('PUT', `${E}/${id}/update`, { name: 'Zmieniona', images: [{ uuid: text }] })
  assert.equal(bad.status, 422)
  assert.equal((await as('GET', `${E}/${id}`)).body.name, 'Frezarka')
  assert.equal(storedFiles().length, before)
})

test('sale listings carry their own photos and documents', async () => {
  const id = (await as('POST', `${E}/add`, { name: 'Zagęszczarka 90 kg' })).body.id
  const listed = await as('POST', `${E}/${id}/sale`, {
    sale_price: '4200.00',
    sale_currency: 'PLN',
    sale_images: [{ uuid: await upload('stan.png', PNG) }],
    sale_documents: [{ uuid: await upload('przeglad.pdf', PDF) }],
  })
  assert.equal(listed.status, 201, JSON.stringify(listed.body))
  const sale = (await as('GET', `${E}/${id}/sale`)).body
  assert.equal(sale.sale_images.length, 1)
  assert.equal(sale.sale_documents[0].name, 'przeglad.pdf')
  assert.equal((await fetchFile(sale.sale_images[0].url)).status, 200)
  const wrong = await as('POST', `${E}/${(await as('POST', `${E}/add`, { name: 'X' })).body.id}/sale`, {
    sale_price: '10',
    sale_images: [{ uuid: await upload('opis.txt', Buffer.from('x')) }],
  })
  assert.equal(wrong.status, 422)
  assert.deepEqual(wrong.body.errors.sale_images, ['file-type-not-allowed'])
})

test('categories: company list, validation, assignment, filter and removal', async () => {
  const lifts = await as('POST', C, { name: 'Podnośniki nożycowe', color: '#1C7ED6' })
  assert.equal(lifts.status, 201)
  assert.equal(lifts.body.color, '#1c7ed6')
  const invalid = [
    [{ name: '' }, 'name', 'name-is-required'],
    [{ name: ' PODNOŚNIKI NOŻYCOWE ' }, 'name', 'category-name-already-exists'],
    [{ name: 'Zła', color: 'red; background:url(x)' }, 'color', 'color-must-be-a-hex-code'],
  ]
  for (const [body, field, code] of invalid) {
    const res = await as('POST', C, body)
    assert.equal(res.status, 422)
    assert.deepEqual(res.body.errors[field], [code])
  }
  const foreign = await as('POST', C, { name: 'Obca', color: '#000000' }, secondCompanyId)
  assert.equal(foreign.status, 201)

  const id = (await as('POST', `${E}/add`, { name: 'Nożycowy 8 m', category_ids: [lifts.body.id] })).body.id
  const machine = (await as('GET', `${E}/${id}`)).body
  assert.deepEqual(
    machine.categories.map((c) => c.name),
    ['Podnośniki nożycowe'],
  )
  const refused = await as('PUT', `${E}/${id}/update`, { category_ids: [foreign.body.id] })
  assert.equal(refused.status, 422)
  assert.deepEqual(refused.body.errors.category_ids, ['category-not-found'])

  const list = (await as('GET', `${C}?limit=100`)).body
  assert.ok(list.results.some((c) => c.id === lifts.body.id))
  assert.ok(!list.results.some((c) => c.id === foreign.body.id))
  const filtered = (await as('GET', `${E}/dashboard?category_id=${lifts.body.id}`)).body
  assert.deepEqual(
    filtered.results.map((m) => m.id),
    [id],
  )
  assert.equal((await as('GET', `${E}/dashboard?category_id=x`)).status, 422)

  assert.equal((await as('DELETE', `${C}/${lifts.body.id}`, undefined, secondCompanyId)).status, 404)
  assert.equal((await as('DELETE', `${C}/${lifts.body.id}`)).status, 204)
  assert.deepEqual((await as('GET', `${E}/${id}`)).body.categories, [])
})

test('labels on machines: made through the labels module, shown on the machine, revoked with it', async () => {
  const id = (await as('POST', `${E}/add`, { name: 'Przecinarka do glazury' })).body.id
  const made = await as('POST', 'companies/labels', {
    labelable_type: 'renting_equipment',
    labelable_id: id,
    label_format: 'qr_code',
  })
  assert.equal(made.status, 201, JSON.stringify(made.body))
  const machine = (await as('GET', `${E}/${id}`)).body
  assert.equal(machine.label.id, made.body.id)
  const scanned = await as('GET', `companies/labels/scan/${machine.label.code}`)
  assert.equal(scanned.status, 200)
  const foreign = await as(
    'POST',
    'companies/labels',
    { labelable_type: 'renting_equipment', labelable_id: id, label_format: 'qr_code' },
    secondCompanyId,
  )
  assert.equal(foreign.status, 422)
  assert.equal((await as('DELETE', `${E}/${id}/delete`)).status, 204)
  const label = (await as('GET', `companies/labels/${made.body.id}`)).body
  assert.equal(label.status, 'revoked')
})

test('the demo machines come with categories, photos, a manual and labels', async () => {
  const page = (await as('GET', `${E}/dashboard?limit=100`)).body
  const demo = page.results.find((m) => m.name === 'Agregat prądotwórczy 5 kW')
  assert.ok(demo)
  assert.equal(demo.categories[0].name, 'Energia')
  assert.equal(demo.images.length, 2)
  assert.equal(demo.documents.length, 1)
  assert.ok(demo.label)
  const picture = await fetchFile(demo.thumb_url)
  assert.equal(picture.status, 200)
  assert.equal(picture.headers.get('content-type'), 'image/png')
})
