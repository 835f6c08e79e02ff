// Item photos and the item's supplier against the real server: photos come from the
// caller's own temporary uploads, keep their order (the first is the cover), and are
// dropped with their files when left out or when the item goes.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { randomUUID } from 'node:crypto'
import { existsSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { call, signIn, startServer } from './server_harness.mjs'

let server
let owner
let worker

const as = (who, method, path, body) => call(server, method, path, { token: who.token, companyId: who.companyId, body })

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

async function upload(who, name, bytes = PNG) {
  const uuid = randomUUID()
  const form = new FormData()
  form.append('uuid', uuid)
  form.append('file', new Blob([bytes]), name)
  const r = await fetch(`${server.url}/api/uploads`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${who.token}` },
    body: form,
  })
  assert.equal(r.status, 201, await r.text())
  return uuid
}

const photoFiles = () => {
  const dir = join(server.dir, 'uploads', 'inventory')
  return existsSync(dir) ? readdirSync(dir) : []
}

before(async () => {
  server = await startServer()
  owner = await signIn(server, 'owner@demo.kelvane.test')
  worker = await signIn(server, 'worker@demo.kelvane.test')
})

after(async () => {
  await server?.stop()
})

test('photos keep their order, are served by address, reorder and drop on save, and go with the item', async () => {
  const [a, b, c] = [await upload(owner, 'front.png'), await upload(owner, 'side.png'), await upload(owner, 'back.png')]
  const created = await as(owner, 'POST', 'companies/inventory/items', {
    kind: 'material',
    name: 'Blat dębowy 40 mm',
    quantity: 2,
    photos: [b, a],
  })
  assert.equal(created.status, 201, JSON.stringify(created.body))
  const id = created.body.id
  let item = (await as(owner, 'GET', `companies/inventory/items/${id}`)).body
  assert.deepEqual(
    item.photos.map((p) => p.name),
    ['side.png', 'front.png'],
  )
  assert.equal(item.primary_image, item.photos[0].url)
  assert.equal(item.photos[0].mime_type, 'image/png')
  const served = await fetch(item.photos[0].url)
  assert.equal(served.status, 200)
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), PNG)
  // A temporary upload is used once.
  const again = await as(owner, 'POST', 'companies/inventory/items', {
    kind: 'material',
    name: 'x',
    quantity: 1,
    photos: [b],
  })
  assert.equal(again.status, 422)

  // Kept by uuid or id, a new upload appended, the left-out one deleted with its file.
  const kept = item.photos[1]
  const dropped = item.photos[0]
  const put = await as(owner, 'PUT', `companies/inventory/items/${id}`, { photos: [{ id: kept.id }, c] })
  assert.equal(put.status, 200, JSON.stringify(put.body))
  item = put.body
  assert.deepEqual(
    item.photos.map((p) => p.name),
    ['front.png', 'back.png'],
  )
  assert.equal((await fetch(dropped.url)).status, 404)
  assert.equal(photoFiles().length, 2)

  // A save without `photos` keeps them.
  await as(owner, 'PUT', `companies/inventory/items/${id}`, { location: 'Regał B2' })
  assert.equal((await as(owner, 'GET', `companies/inventory/items/${id}`)).body.photos.length, 2)

  assert.equal((await as(owner, 'DELETE', `companies/inventory/items/${id}`)).status, 204)
  assert.deepEqual(photoFiles(), [])
})

test('only the caller’s own picture uploads become photos, at most 20', async () => {
  const foreign = await upload(worker, 'worker.png')
  const text = await upload(owner, 'notes.txt', Buffer.from('hello'))
  for (const [photos, code] of [
    [[foreign], 'photo-not-found'],
    [[randomUUID()], 'photo-not-found'],
    [[text], 'photo-must-be-jpeg-png-or-webp'],
    [Array.from({ length: 21 }, () => randomUUID()), 'too-many-images'],
  ]) {
    const r = await as(owner, 'POST', 'companies/inventory/items', {
      kind: 'material',
      name: 'Płyta',
      quantity: 1,
      photos,
    })
    assert.equal(r.status, 422, code)
    assert.deepEqual(r.body.errors.photos, [code])
  }
  assert.deepEqual(photoFiles(), [])
})

test('the item names its supplier first; another company’s supplier is refused', async () => {
  const suppliers = (await as(owner, 'GET', 'companies/suppliers?page=1&limit=30')).body.results
  assert.ok(suppliers.length > 0)
  const s = suppliers[0]
  const created = await as(owner, 'POST', 'companies/inventory/items', {
    kind: 'material',
    name: 'Sklejka 12 mm',
    quantity: 4,
    supplier_id: s.id,
  })
  assert.equal(created.status, 201)
  const item = (await as(owner, 'GET', `companies/inventory/items/${created.body.id}`)).body
  assert.deepEqual(item.suppliers[0], { id: s.id, name: s.name })
  assert.equal(item.supplier_id, s.id)
  const bad = await as(owner, 'PUT', `companies/inventory/items/${created.body.id}`, { supplier_id: 999999 })
  assert.deepEqual(bad.body.errors.supplier_id, ['supplier-does-not-exist'])
})
