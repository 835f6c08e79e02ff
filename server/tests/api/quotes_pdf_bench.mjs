// Benchmark: the server's PDF of a 300-item quote against headless Chromium printing the
// same table from HTML. Run: KELVANE_SERVER_BIN=build/bin/kelvane-server node server/tests/api/quotes_pdf_bench.mjs
import { execFileSync } from 'node:child_process'
import { mkdtempSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startServer, call, signIn, demo } from './server_harness.mjs'

const RUNS = 5
const server = await startServer()
try {
  const owner = await signIn(server, demo.owner)
  const items = Array.from({ length: 300 }, (_, i) => ({
    name: `Płyta granitowa Impala ${i + 1} — cięcie na wymiar, szlif krawędzi`,
    quantity: 1 + (i % 7) * 0.25,
    unit: 'm2',
    price: 120 + i,
    vat_rate: 'VAT_23',
    margin_percent: 10,
  }))
  const v = await call(server, 'POST', 'companies/quotes/versions/create', {
    token: owner.token,
    companyId: owner.companyId,
    body: {
      customer: { first_name: 'Jan', last_name: 'Kowalski' },
      title: 'Wycena 300 pozycji',
      currency: 'PLN',
      items,
    },
  })
  const url = `${server.url}/api/companies/quotes/versions/${v.body.id}/pdf`
  const headers = { Authorization: `Bearer ${owner.token}`, 'X-Company-Id': String(owner.companyId) }
  let size = 0
  const serverMs = []
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now()
    const res = await fetch(url, { headers })
    size = (await res.arrayBuffer()).byteLength
    serverMs.push(performance.now() - t)
  }
  const dir = mkdtempSync(join(tmpdir(), 'quote-bench-'))
  const rows = v.body.items
    .map(
      (it, i) =>
        `<tr><td>${i + 1}.</td><td>${it.name}</td><td>${it.quantity} ${it.unit}</td><td>${it.unit_price} PLN</td><td>23%</td><td>${it.line_net} PLN</td><td>${it.line_gross} PLN</td></tr>`,
    )
    .join('')
  const html = join(dir, 'quote.html')
  writeFileSync(
    html,
    `<!doctype html><meta charset="utf-8"><style>body{font:9pt "DejaVu Sans"}table{width:100%;border-collapse:collapse}thead{display:table-header-group}td,th{border-bottom:1px solid #ccc;padding:3px}</style><h1>Wycena 300 pozycji</h1><table><thead><tr><th>Lp.</th><th>Nazwa</th><th>Ilość</th><th>Cena netto</th><th>VAT</th><th>Netto</th><th>Brutto</th></tr></thead><tbody>${rows}</tbody></table>`,
  )
  const chromeMs = []
  let chromeSize = 0
  for (let i = 0; i < RUNS; i++) {
    const out = join(dir, `chrome-${i}.pdf`)
    const t = performance.now()
    execFileSync(
      '/usr/bin/chromium',
      [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        `--print-to-pdf=${out}`,
        '--no-pdf-header-footer',
        `file://${html}`,
      ],
      { stdio: 'ignore' },
    )
    chromeMs.push(performance.now() - t)
    chromeSize = statSync(out).size
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)]
  console.log(
    JSON.stringify({
      runs: RUNS,
      server_ms: Math.round(median(serverMs)),
      server_bytes: size,
      chromium_ms: Math.round(median(chromeMs)),
      chromium_bytes: chromeSize,
      ratio: +(median(chromeMs) / median(serverMs)).toFixed(1),
    }),
  )
} finally {
  await server.stop()
}
