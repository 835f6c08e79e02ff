// The company logo on the quote PDF, and the files and notes of a quote, against the real
// server: type checks, company scope, sanitised notes, and a PDF that survives a bad logo.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { deflateSync } from 'node:zlib'
import { startServer, call, signIn, demo } from './server_harness.mjs'

let server
let owner
let worker
let manager
let secondCompanyId

const as = (who, method, path, body, companyId) =>
  call(server, method, path, { token: who.token, companyId: companyId ?? who.companyId, body })

function crc32(buf) {
  let c = ~0
  for (const b of buf) {
    c ^= b
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1))
  }
  return ~c >>> 0
}
function chunk(type, data) {
  const len = Buffer.alloc(4)
  len.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([len, body, crc])
}
/** A solid RGB PNG of w × h, optionally declaring a different size than its pixels hold. */
function png(w, h, declared = [w, h]) {
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(declared[0], 0)
  ihdr.writeUInt32BE(declared[1], 4)
  ihdr.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc((w * 3 + 1) * h)
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) rows.set([30, 90, 200], y * (w * 3 + 1) + 1 + x * 3)
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ])
}
const JPEG = Buffer.from(
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAARCAAIABADAREAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAf/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFgEBAQEAAAAAAAAAAAAAAAAAAAcI/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AlSXtcAP/2Q==',
  'base64',
)

async function upload(who, path, files, fields = {}, companyId) {
  const form = new FormData()
  for (const [k, v] of Object.entries(fields)) form.append(k, v)
  for (const [name, bytes] of files) form.append('files[]', new Blob([bytes]), name)
  const res = await fetch(`${server.url}/api/${path}`, {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${who.token}`,
      'X-Company-Id': String(companyId ?? who.companyId),
      Accept: 'application/json',
    },
    body: form,
  })
  return { status: res.status, body: await res.json().catch(() => null) }
}

async function raw(who, path, companyId) {
  const res = await fetch(`${server.url}/api/${path}`, {
    headers: { Authorization: `Bearer ${who.token}`, 'X-Company-Id': String(companyId ?? who.companyId) },
  })
  return { status: res.status, bytes: Buffer.from(await res.arrayBuffer()), type: res.headers.get('content-type') }
}

async function createQuote(extra = {}, companyId) {
  const res = await as(
    owner,
    'POST',
    'companies/quotes/versions/create',
    {
      customer: { name: 'Kamieniarstwo Nowak', is_company: true, email: 'biuro@nowak.example.com' },
      title: 'Parapety granitowe',
      currency: 'PLN',
      items: [{ name: 'Parapet 120 cm', quantity: 2, price: 350, vat_rate: 'VAT_23' }],
      ...extra,
    },
    companyId,
  )
  assert.equal(res.status, 201, JSON.stringify(res.body))
  return res.body
}

/** The PDF's text and the number of pictures in it. */
function readPdf(bytes) {
  const file = join(server.dir, `q-${Math.random().toString(16).slice(2)}.pdf`)
  writeFileSync(file, bytes)
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' })
  const images = execFileSync('pdfimages', ['-list', file], { encoding: 'utf8' }).trim().split('\n').length - 2
  return { text, images }
}

before(async () => {
  server = await startServer()
  owner = await signIn(server, demo.owner)
  worker = await signIn(server, demo.worker)
  manager = await signIn(server, demo.manager)
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
  assert.ok(secondCompanyId)
})

after(() => server?.stop())

test('logo upload: only decodable PNG or JPEG, only by the owner', async () => {
  const cases = [
    ['logo.gif', Buffer.from('GIF89a....'), 422, 'file-type-not-allowed'],
    ['logo.png', Buffer.from('not a picture at all'), 422, 'file-content-mismatch'],
    // A PNG header with no pixel data behind it.
    ['logo.png', png(8, 8).subarray(0, 40), 422, 'logo-image-invalid'],
    // A small file declaring a huge picture is refused before decoding.
    ['logo.png', png(2, 2, [60000, 60000]), 422, 'logo-image-invalid'],
    // JPEG content under a PNG name.
    ['logo.png', JPEG, 422, 'file-content-mismatch'],
  ]
  for (const [name, bytes, status, code] of cases) {
    const res = await upload(owner, 'companies/settings/logo', [[name, bytes]])
    assert.equal(res.status, status, name)
    assert.deepEqual(res.body.errors.files, [code], name)
  }
  const refused = await upload(worker, 'companies/settings/logo', [['logo.png', png(8, 8)]])
  assert.equal(refused.status, 403)
  const settings = await as(owner, 'GET', 'companies/settings')
  assert.equal(settings.body.logo_light_url, null)
  assert.equal(settings.body.documents_show_logo, true)
})

test('the logo is printed on the quote PDF; a missing, broken or switched-off logo leaves a good PDF', async () => {
  const v = await createQuote()
  const pdf = async () => {
    const res = await raw(owner, `companies/quotes/versions/${v.id}/pdf?disposition=inline`)
    assert.equal(res.status, 200)
    assert.equal(res.type, 'application/pdf')
    return readPdf(res.bytes)
  }
  const none = await pdf()
  assert.equal(none.images, 0)
  assert.match(none.text, /Demo Workshop|Warsztat/)
  assert.match(none.text, /861,00 PLN/) // 700 net + 23 % VAT

  for (const [name, bytes] of [
    ['logo.png', png(320, 120)],
    ['logo.jpg', JPEG],
  ]) {
    const res = await upload(owner, 'companies/settings/logo', [[name, bytes]], { variant: 'light' })
    assert.equal(res.status, 201, JSON.stringify(res.body))
    assert.match(res.body.logo_light_url, /^companies\/settings\/logo\/light\?v=/)
    const quote = await as(owner, 'GET', `companies/quotes/${v.quote_id}`)
    assert.equal(quote.body.document_logo.url, res.body.logo_light_url)
    assert.equal(quote.body.document_logo.show_by_default, true)
    const served = await raw(owner, res.body.logo_light_url)
    assert.equal(served.status, 200)
    assert.ok(served.bytes.equals(bytes))
    const printed = await pdf()
    assert.equal(printed.images, 1, name)
    assert.match(printed.text, /861,00 PLN/)
  }
  // Other companies never see it.
  const other = await raw(owner, 'companies/settings/logo/light', secondCompanyId)
  assert.equal(other.status, 404)

  // A stored file that went bad is left out of the PDF.
  const dir = join(server.dir, 'uploads', 'logos')
  for (const f of readdirSync(dir)) writeFileSync(join(dir, f), Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]))
  const broken = await pdf()
  assert.equal(broken.images, 0)
  assert.match(broken.text, /861,00 PLN/)

  // Switched off for the company, then asked for by the version.
  await upload(owner, 'companies/settings/logo', [['logo.png', png(64, 32)]])
  const off = await as(owner, 'PATCH', 'companies/settings/documents', { documents_show_logo: false })
  assert.equal(off.body.documents_show_logo, false)
  assert.equal((await pdf()).images, 0)
  const own = await createQuote({ show_logo: true })
  const forced = await raw(owner, `companies/quotes/versions/${own.id}/pdf`)
  assert.equal(readPdf(forced.bytes).images, 1)

  const removed = await as(owner, 'DELETE', 'companies/settings/logo/light')
  assert.equal(removed.body.logo_light_url, null)
  assert.equal((await as(owner, 'GET', `companies/quotes/${v.quote_id}`)).body.document_logo, null)
  assert.equal(readPdf((await raw(owner, `companies/quotes/versions/${own.id}/pdf`)).bytes).images, 0)
})

test('quote files: checked types, served to the company only, removed on delete', async () => {
  const v = await createQuote()
  const path = `companies/quotes/${v.quote_id}/files`
  const refused = [
    ['program.exe', Buffer.from('MZ'), {}, 'file-type-not-allowed'],
    ['plan.pdf', Buffer.from('%PDF-1.4'), { collection: 'quote_images' }, 'file-type-not-allowed'],
    ['photo.jpg', Buffer.from('<svg onload=alert(1)>'), {}, 'file-content-mismatch'],
  ]
  for (const [name, bytes, fields, code] of refused) {
    const res = await upload(owner, path, [[name, bytes]], fields)
    assert.equal(res.status, 422, name)
    assert.deepEqual(res.body.errors.files, [code], name)
  }
  const bad = await upload(owner, path, [['a.png', png(2, 2)]], { collection: 'other' })
  assert.equal(bad.status, 422)

  const added = await upload(owner, path, [
    ['rysunek.pdf', Buffer.from('%PDF-1.4 rysunek')],
    ['blat.png', png(4, 4)],
  ])
  assert.equal(added.status, 201, JSON.stringify(added.body))
  assert.deepEqual(
    added.body.files.map((f) => f.file_name),
    ['rysunek.pdf', 'blat.png'],
  )
  const [pdfFile] = added.body.files
  // Any member who may view quotes reads it; one who may not is refused.
  const got = await raw(manager, pdfFile.url)
  assert.equal(got.status, 200)
  assert.equal((await raw(worker, pdfFile.url)).status, 403)
  assert.equal(got.bytes.toString(), '%PDF-1.4 rysunek')

  // Another company's member, or this file under another company's header: not found.
  const elsewhere = await createQuote({}, secondCompanyId)
  const otherPaths = [
    [`companies/quotes/${elsewhere.quote_id}/files/${pdfFile.id}`, owner.companyId],
    [pdfFile.url, secondCompanyId],
  ]
  for (const [p, company] of otherPaths) assert.equal((await raw(owner, p, company)).status, 404, p)
  assert.equal(
    (await upload(owner, `companies/quotes/${v.quote_id}/files`, [['a.png', png(2, 2)]], {}, secondCompanyId)).status,
    404,
  )
  assert.equal((await as(owner, 'DELETE', pdfFile.url, undefined, secondCompanyId)).status, 404)

  assert.equal((await as(worker, 'DELETE', pdfFile.url)).status, 403)
  assert.equal((await as(owner, 'DELETE', pdfFile.url)).status, 204)
  assert.equal((await raw(owner, pdfFile.url)).status, 404)
  const quote = await as(owner, 'GET', `companies/quotes/${v.quote_id}`)
  assert.deepEqual(
    quote.body.files.map((f) => [f.file_name, f.is_image]),
    [['blat.png', true]],
  )
})

test('version images keep only paths of files this server stores', async () => {
  const v = await createQuote({
    images: [
      'https://tracker.example.com/pixel.png',
      { url: '//evil.example.com/a.jpg' },
      { url: 'companies/quotes/1/files/2' },
      'companies/quotes/1/files/../../../etc/passwd',
      'companies/quotes/7/files/9',
    ],
  })
  assert.deepEqual(
    v.images.map((i) => i.url),
    ['companies/quotes/1/files/2', 'companies/quotes/7/files/9'],
  )
})

test('quote notes: sanitised rich text, limited, company-scoped', async () => {
  const v = await createQuote()
  const path = `companies/quotes/${v.quote_id}/notes`
  const saved = await as(owner, 'PUT', path, {
    notes: '<p>Klient prosi o <strong>kontakt</strong><script>alert(1)</script><img src=x onerror=alert(2)></p>',
  })
  assert.equal(saved.status, 200, JSON.stringify(saved.body))
  assert.doesNotMatch(saved.body.notes, /script|onerror|<img/i)
  assert.match(saved.body.notes, /<strong>kontakt<\/strong>/)
  const quote = await as(owner, 'GET', `companies/quotes/${v.quote_id}`)
  assert.equal(quote.body.notes, saved.body.notes)

  const cases = [
    [{ notes: 42 }, 'quote-notes-must-be-a-string'],
    [{ notes: `<p>${'a'.repeat(15001)}</p>` }, 'quote-notes-exceeds-maximum-length'],
  ]
  for (const [body, code] of cases) {
    const res = await as(owner, 'PUT', path, body)
    assert.equal(res.status, 422)
    assert.deepEqual(res.body.errors.notes, [code])
  }
  assert.equal((await as(owner, 'PUT', path, { notes: `<p>${'a'.repeat(15000)}</p>` })).status, 200)
  // Markup alone is no note.
  assert.equal((await as(owner, 'PUT', path, { notes: '<p> </p>' })).body.notes, null)
  assert.equal((await as(owner, 'PUT', path, { notes: 'x' }, secondCompanyId)).status, 404)
  assert.equal((await as(worker, 'PUT', path, { notes: 'x' })).status, 403)
})
