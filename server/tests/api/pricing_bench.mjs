// Benchmark, not a test: the server's apply time of a 20,000-row price list import,
// and "Find a price" over 200,000 current items at 64 concurrent connections with one
// write per second alongside. Loopback only.
//   KELVANE_SERVER_BIN=build/bin/kelvane-server node server/tests/api/pricing_bench.mjs
import { randomUUID } from 'node:crypto'
import { startServer } from './server_harness.mjs'

const STONES = [
  'Granit Strzegom',
  'Granit Impala',
  'Marmur Carrara',
  'Bazalt Grafit',
  'Piaskowiec Szydłowiec',
  'Trawertyn Yellow',
  'Kwarcyt Biały',
  'Łupek Czarny',
  'Dąb klejony',
  'Jesion klejony',
]
const FINISH = ['poler', 'płomień', 'szczotkowany', 'mat', 'antyk']
const QUERIES = [
  'granit',
  'carrara',
  'dąb',
  'strzegom 3 cm',
  'poler',
  'bazalt',
  'GR-0012',
  'łupek',
  'trawertyn yellow',
  'kw',
]

function rows(listNo, n) {
  return Array.from({ length: n }, (_, i) => ({
    catalog_number: `GR-${listNo}${String(i).padStart(5, '0')}`,
    name: `${STONES[(i + listNo) % STONES.length]} ${i % 97}`,
    variant: `${1 + (i % 4)} cm, ${FINISH[i % FINISH.length]}`,
    unit: 'm2',
    unit_price: `${100 + Math.floor(((i * 7919) % 90000) / 100)}.${String((i * 7919) % 100).padStart(2, '0')}`,
    discount_percent: i % 3 === 0 ? '5' : null,
  }))
}

const server = await startServer()
const login = await (
  await fetch(`${server.url}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: 'owner@demo.kelvane.test', password: server.password }),
  })
).json()
const auth = {
  Authorization: `Bearer ${login.api_token}`,
  'X-Company-Id': String(login.company_id),
  Accept: 'application/json',
}
const call = async (method, path, body) => {
  const res = await fetch(`${server.url}/api/${path}`, {
    method,
    headers: { ...auth, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  })
  const text = await res.text()
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text.slice(0, 200)}`)
  return text ? JSON.parse(text) : null
}

async function importList(listNo, n) {
  const list = await call('POST', 'companies/price-lists', {
    name: `Bench ${listNo}`,
    kind: 'stone',
    currency: listNo % 3 === 0 ? 'EUR' : 'PLN',
  })
  const uuid = randomUUID()
  const form = new FormData()
  form.append('uuid', uuid)
  form.append('file', new Blob([JSON.stringify({ rows: rows(listNo, n) })], { type: 'application/json' }), 'rows.json')
  const up = await fetch(`${server.url}/api/uploads`, {
    method: 'POST',
    headers: { Authorization: auth.Authorization },
    body: form,
  })
  if (up.status !== 201) throw new Error(`upload ${up.status}`)
  const t0 = performance.now()
  const draft = await call('POST', `companies/price-lists/${list.id}/import`, {
    original_filename: 'bench.xlsx',
    upload_uuid: uuid,
  })
  const t1 = performance.now()
  await call('POST', `companies/price-lists/${list.id}/versions/${draft.id}/publish`, { valid_from: '2026-01-01' })
  const t2 = performance.now()
  return { list, importMs: t1 - t0, publishMs: t2 - t1 }
}

const pct = (xs, p) => xs[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))]

try {
  const lists = []
  for (let i = 0; i < 10; i++) {
    const r = await importList(i, 20000)
    lists.push(r.list)
    console.log(
      `import ${i + 1}/10: 20,000 rows applied in ${r.importMs.toFixed(0)} ms, published in ${r.publishMs.toFixed(0)} ms`,
    )
  }

  const durationMs = Number(process.env.BENCH_SECONDS ?? 20) * 1000
  const latencies = []
  let errors = 0
  const end = Date.now() + durationMs
  let writes = 0
  const writer = (async () => {
    const draft = await call('POST', `companies/price-lists/${lists[1].id}/versions`, { source: 'manual' })
    while (Date.now() < end) {
      await call('PUT', `companies/price-lists/${lists[0].id}`, {
        name: `Bench 0 (${writes})`,
        kind: 'stone',
        currency: 'EUR',
        is_active: true,
      })
      await call('POST', `companies/price-lists/${lists[1].id}/versions/${draft.id}/items`, {
        name: `Nowa płyta ${writes}`,
        unit_price: 10,
      })
      writes++
      await new Promise((r) => setTimeout(r, 1000))
    }
  })()
  const worker = async (k) => {
    let i = k
    while (Date.now() < end) {
      const q = QUERIES[i++ % QUERIES.length]
      const t0 = performance.now()
      const res = await fetch(`${server.url}/api/companies/price-lists/search?q=${encodeURIComponent(q)}`, {
        headers: auth,
      })
      await res.arrayBuffer()
      if (res.ok) latencies.push(performance.now() - t0)
      else errors++
    }
  }
  await Promise.all([writer, ...Array.from({ length: 64 }, (_, k) => worker(k))])
  latencies.sort((a, b) => a - b)
  console.log(
    `search over 200,000 items, 64 connections, ${writes} write rounds alongside: ${latencies.length} requests in ${durationMs / 1000} s (${(latencies.length / (durationMs / 1000)).toFixed(0)}/s), errors ${errors}`,
  )
  console.log(
    `latency ms: p50 ${pct(latencies, 50).toFixed(1)}, p90 ${pct(latencies, 90).toFixed(1)}, p99 ${pct(latencies, 99).toFixed(1)}, max ${latencies[latencies.length - 1].toFixed(1)}`,
  )
} finally {
  await server.stop()
}
