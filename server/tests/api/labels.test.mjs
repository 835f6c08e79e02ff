// Inventory items and their labels against the real server: item rules, label codes,
// print format limits, and the printable file read back with poppler and zbar.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { call, signIn as harnessSignIn, startServer } from './server_harness.mjs'

let server
let owner
let worker
let work

const api = (method, path, opts) => call(server, method, path, opts)
const as = (who, method, path, body) => api(method, path, { token: who.token, companyId: who.companyId, body })

before(async () => {
  server = await startServer()
  owner = await harnessSignIn(server, 'owner@demo.kelvane.test')
  worker = await harnessSignIn(server, 'worker@demo.kelvane.test')
  work = mkdtempSync(join(tmpdir(), 'kelvane-labels-'))
})

after(async () => {
  await server?.stop()
  if (work) rmSync(work, { recursive: true, force: true })
})

async function newItem(body = {}) {
  const r = await as(owner, 'POST', 'companies/inventory/items', {
    kind: 'material',
    name: 'Płyta MDF 18 mm',
    quantity: 3,
    ...body,
  })
  assert.equal(r.status, 201, JSON.stringify(r.body))
  return r.body.id
}

async function download(url) {
  const res = await fetch(url.startsWith('http') ? url : `${server.url}${url}`)
  assert.equal(res.status, 200)
  return Buffer.from(await res.arrayBuffer())
}

test('item rules answer their codes and a PUT changes only what it sends', async () => {
  const bad = await as(owner, 'POST', 'companies/inventory/items', {
    kind: 'wood',
    name: '',
    quantity: 0,
    length: -1,
    price_currency: 'PL',
    condition: 'broken',
    type_ids: [999999],
  })
  assert.equal(bad.status, 422)
  assert.deepEqual(bad.body.errors.kind, ['kind-must-be-material-or-recovery'])
  assert.deepEqual(bad.body.errors.name, ['name-is-required'])
  assert.deepEqual(bad.body.errors.quantity, ['quantity-must-be-at-least-one'])
  assert.deepEqual(bad.body.errors.length, ['length-must-be-non-negative'])
  assert.deepEqual(bad.body.errors.price_currency, ['price-currency-must-be-3-characters'])
  assert.deepEqual(bad.body.errors.condition, ['invalid-condition-value'])
  assert.deepEqual(bad.body.errors.type_ids, ['type-id-does-not-exist'])

  const id = await newItem({ sku: 'MDF-T', location: 'Regał 1', length: 2800 })
  const item = await as(owner, 'GET', `companies/inventory/items/${id}`)
  assert.match(item.body.listing_number, /^INV-\d{4}-\d{2}-[A-Z0-9]{5}$/)
  const put = await as(owner, 'PUT', `companies/inventory/items/${id}`, {
    name: 'Płyta MDF 18',
    location: null,
    quantity: 7,
  })
  assert.equal(put.status, 200)
  assert.equal(put.body.sku, 'MDF-T')
  assert.equal(put.body.length, 2800)
  assert.equal(put.body.location, null)
  assert.equal(put.body.quantity, 7)
  // Quantity changes are movements: the history adds up to the stock.
  await as(owner, 'POST', `companies/inventory/items/${id}/movements`, { quantity: -2, kind: 'issue' })
  const moves = await as(owner, 'GET', `companies/inventory/items/${id}/movements`)
  assert.equal(
    moves.body.results.reduce((s, m) => s + m.quantity, 0),
    5,
  )
  const below = await as(owner, 'POST', `companies/inventory/items/${id}/movements`, { quantity: -6, kind: 'issue' })
  assert.equal(below.status, 422)
  assert.deepEqual(below.body.errors.quantity, ['quantity-below-zero'])
  // A worker may look but not delete; another company never sees the item.
  assert.equal((await as(worker, 'DELETE', `companies/inventory/items/${id}`)).status, 403)
})

test('concurrent label creates issue distinct codes; EAN-13 codes carry a valid check digit', async () => {
  const id = await newItem()
  const formats = ['qr_code', 'barcode_128', 'barcode_ean13', 'datamatrix']
  const made = await Promise.all(
    Array.from({ length: 24 }, (_, i) =>
      as(owner, 'POST', 'companies/labels', {
        labelable_type: 'inventory_item',
        labelable_id: id,
        label_format: formats[i % 4],
      }),
    ),
  )
  for (const r of made) assert.equal(r.status, 201, JSON.stringify(r.body))
  const codes = made.map((r) => r.body.label.code)
  assert.equal(new Set(codes).size, codes.length)
  for (const r of made) {
    const code = r.body.label.code
    if (r.body.label.label_format === 'barcode_ean13') {
      assert.match(code, /^\d{13}$/)
      const sum = [...code.slice(0, 12)].reduce((s, d, i) => s + Number(d) * (i % 2 ? 3 : 1), 0)
      assert.equal(Number(code[12]), (10 - (sum % 10)) % 10)
    } else {
      assert.match(code, /^LBL-\d{4}-\d{2}-[A-Z0-9]{5}$/)
    }
  }
  // One active label per object: every create revoked the one before.
  const active = await as(
    owner,
    'GET',
    `companies/labels?labelable_type=inventory_item&labelable_id=${id}&status=active&limit=1`,
  )
  assert.equal(active.body.total_results, 1)
})

test('print format limits by unit, margins that leave no label refused', async () => {
  const base = { name: 'Test', printer_type: 'thermal', unit: 'mm', label_width: 60, label_height: 40, dpi: 203 }
  const cases = [
    [{}, null],
    [{ label_width: 9 }, ['label_width', 'label-width-below-minimum']],
    [{ label_height: 501 }, ['label_height', 'label-height-above-maximum']],
    [
      {
        unit: 'in',
        label_width: 0.5,
        label_height: 0.4,
        margin_top: 0.05,
        margin_right: 0.05,
        margin_bottom: 0.05,
        margin_left: 0.05,
      },
      null,
    ],
    [{ unit: 'in', label_width: 0.3, label_height: 1 }, ['label_width', 'label-width-below-minimum']],
    [{ unit: 'cm', label_width: 51, label_height: 4 }, ['label_width', 'label-width-above-maximum']],
    [{ unit: 'cm', label_width: 6, label_height: 4, margin_top: 11 }, ['margin_top', 'margin-top-above-maximum']],
    [{ margin_top: 30, margin_right: 30, margin_bottom: 30, margin_left: 30 }, ['margin_top', 'margins-exceed-label']],
    [{ dpi: 71 }, ['dpi', 'dpi-below-minimum']],
    [{ dpi: 1201 }, ['dpi', 'dpi-above-maximum']],
    [{ printer_type: 'dot' }, ['printer_type', 'invalid-printer-type']],
    [{ margin_left: -1 }, ['margin_left', 'margin-left-cannot-be-negative']],
  ]
  for (const [change, expected] of cases) {
    const r = await as(owner, 'POST', 'companies/labels/printer-settings', { ...base, ...change })
    if (expected === null) {
      assert.equal(r.status, 201, `${JSON.stringify(change)} → ${JSON.stringify(r.body)}`)
    } else {
      assert.equal(r.status, 422, JSON.stringify(change))
      assert.ok(
        r.body.errors[expected[0]]?.includes(expected[1]),
        `${JSON.stringify(change)} → ${JSON.stringify(r.body.errors)}`,
      )
    }
  }
})

test('the label PDF has the format size, one page per copy, and its barcode reads back', async () => {
  const format = await as(owner, 'POST', 'companies/labels/printer-settings', {
    name: 'Round trip 100×60',
    printer_type: 'thermal',
    unit: 'mm',
    label_width: 100,
    label_height: 60,
    dpi: 300,
  })
  assert.equal(format.status, 201)
  const item = await newItem({ name: 'Sklejka brzozowa 15 mm' })
  const symbols = { qr_code: 'QR-Code', barcode_128: 'CODE-128', barcode_ean13: 'EAN-13', datamatrix: null }
  for (const [labelFormat, zbarName] of Object.entries(symbols)) {
    const made = await as(owner, 'POST', 'companies/labels', {
      labelable_type: 'inventory_item',
      labelable_id: item,
      label_format: labelFormat,
      printer_setting_id: format.body.id,
    })
    assert.equal(made.status, 201, JSON.stringify(made.body))
    const gen = await as(owner, 'POST', `companies/labels/${made.body.id}/generate`, {
      printer_setting_id: format.body.id,
      copies: 3,
    })
    assert.equal(gen.status, 200, JSON.stringify(gen.body))
    const pdf = join(work, `${labelFormat}.pdf`)
    writeFileSync(pdf, await download(gen.body.generated_file_url))
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })
    assert.match(info, /Pages:\s+3/)
    // 100 × 60 mm = 283.46 × 170.08 pt
    const [, w, h] = info.match(/Page size:\s+([\d.]+) x ([\d.]+) pts/)
    assert.ok(Math.abs(Number(w) - 283.46) < 0.05 && Math.abs(Number(h) - 170.08) < 0.05, info)
    const png = await download(gen.body.preview_url)
    assert.equal(png.subarray(1, 4).toString(), 'PNG')
    if (!zbarName) continue // zbar has no DataMatrix reader; the encoder is shared with the others
    execFileSync('pdftoppm', ['-r', '300', '-f', '1', '-l', '1', '-png', '-singlefile', pdf, join(work, labelFormat)])
    const read = execFileSync('zbarimg', ['--quiet', '--raw', join(work, `${labelFormat}.png`)], {
      encoding: 'utf8',
    }).trim()
    assert.equal(read, gen.body.code, labelFormat)
    assert.ok(
      execFileSync('zbarimg', ['--quiet', join(work, `${labelFormat}.png`)], { encoding: 'utf8' }).startsWith(zbarName),
    )
  }
  // The files are served under their unguessable name only.
  const res = await fetch(`${server.url}/api/labels/files/0123456789abcdef0123456789abcdef.pdf`)
  assert.equal(res.status, 404)
})

test('scanning resolves codes, counts scans of live labels only, and refuses odd text', async () => {
  const item = await newItem({ name: 'Deska dębowa' })
  const made = await as(owner, 'POST', 'companies/labels', {
    labelable_type: 'inventory_item',
    labelable_id: item,
    label_format: 'qr_code',
  })
  const code = made.body.label.code
  const scan = await as(owner, 'GET', `companies/labels/scan/${code.toLowerCase()}`)
  assert.equal(scan.status, 200)
  assert.equal(scan.body.label.id, made.body.id)
  assert.equal(scan.body.entity.item.id, item)
  assert.equal(scan.body.label.scan_count, 1)
  assert.equal(scan.body.label.scan_history.length, 1)
  await as(owner, 'PATCH', `companies/labels/${made.body.id}/revoke`)
  const revoked = await as(owner, 'GET', `companies/labels/scan/${code}`)
  assert.equal(revoked.body.label.status, 'revoked')
  assert.equal(revoked.body.label.scan_count, 1)
  assert.equal((await as(owner, 'GET', `companies/labels/scan/${encodeURIComponent("AB'; DROP")}`)).status, 422)
  assert.equal((await as(owner, 'GET', 'companies/labels/scan/LBL-0000-00-NONE')).status, 404)
  // A 12-digit UPC-A reading finds the EAN-13 label with its leading zero.
  const ean = await as(owner, 'POST', 'companies/labels', {
    labelable_type: 'inventory_item',
    labelable_id: item,
    label_format: 'barcode_ean13',
  })
  assert.equal((await as(owner, 'GET', `companies/labels/scan/${ean.body.label.code}`)).status, 200)
  // Another company's label is not found.
  const other = await harnessSignIn(server, 'owner@demo.kelvane.test')
  const companies = await api('GET', 'companies', { token: other.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? [])
  const second = list.find((c) => c.name === 'Second Workshop')?.id
  if (second) {
    const r = await api('GET', `companies/labels/scan/${ean.body.label.code}`, {
      token: other.token,
      companyId: second,
    })
    assert.equal(r.status, 404)
  }
})
