// Label benchmarks: a 50-copy label PDF through the real server, and the camera decoder's
// time per 1280×720 frame in headless Chromium (the WebAssembly reader the client bundles,
// served from the local package, never from a CDN).
//   KELVANE_SERVER_BIN=build/bin/kelvane-server node server/tests/api/labels_bench.mjs
import { createServer } from 'node:http'
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { tmpdir } from 'node:os'
import { join, resolve, extname } from 'node:path'
import { chromium } from 'playwright-core'
import { call, signIn, startServer } from './server_harness.mjs'

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const work = mkdtempSync(join(tmpdir(), 'kelvane-labels-bench-'))
const server = await startServer()
const results = {}
try {
  const owner = await signIn(server, 'owner@demo.kelvane.test')
  const as = (method, path, body) =>
    call(server, method, path, { token: owner.token, companyId: owner.companyId, body })
  const item = await as('POST', 'companies/inventory/items', {
    kind: 'material',
    name: 'Płyta MDF 18 mm',
    quantity: 10,
  })
  const label = await as('POST', 'companies/labels', {
    labelable_type: 'inventory_item',
    labelable_id: item.body.id,
    label_format: 'qr_code',
  })
  const format = await as('POST', 'companies/labels/printer-settings', {
    name: 'Bench 100×60',
    printer_type: 'thermal',
    unit: 'mm',
    label_width: 100,
    label_height: 60,
    dpi: 203,
  })
  const times = []
  let last
  for (let i = 0; i < 15; i++) {
    const t0 = performance.now()
    last = await as('POST', `companies/labels/${label.body.id}/generate`, {
      printer_setting_id: format.body.id,
      copies: 50,
    })
    times.push(performance.now() - t0)
  }
  const pdf = Buffer.from(await (await fetch(new URL(last.body.generated_file_url, server.url))).arrayBuffer())
  writeFileSync(join(work, 'label.pdf'), pdf)
  results.pdf = { median_ms: median(times), min_ms: Math.min(...times), bytes: pdf.length, runs: times.length }

  // A 1280×720 camera-like frame: the printed label at 200 dpi on a grey background.
  execFileSync('pdftoppm', [
    '-r',
    '200',
    '-f',
    '1',
    '-l',
    '1',
    '-png',
    '-singlefile',
    join(work, 'label.pdf'),
    join(work, 'label'),
  ])
  const pkg = resolve('node_modules/zxing-wasm/dist')
  const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html', '.png': 'image/png' }
  const page = `<!doctype html><script type="module">
    import { prepareZXingModule, readBarcodes } from '/es/reader/index.js'
    await prepareZXingModule({ overrides: { locateFile: (p, prefix) => p.endsWith('.wasm') ? '/reader/zxing_reader.wasm' : prefix + p }, fireImmediately: true })
    const img = new Image(); img.src = '/label.png'; await img.decode()
    const canvas = new OffscreenCanvas(1280, 720); const ctx = canvas.getContext('2d', { willReadFrequently: true })
    ctx.fillStyle = '#8a8a8a'; ctx.fillRect(0, 0, 1280, 720)
    const h = 560, w = img.width * h / img.height; ctx.drawImage(img, (1280 - w) / 2, 80, w, h)
    const frame = ctx.getImageData(0, 0, 1280, 720)
    const formats = ['QRCode', 'DataMatrix', 'EAN13', 'EAN8', 'UPCA', 'Code128', 'Code39']
    const run = async (binarizer) => { const t0 = performance.now(); const r = await readBarcodes(frame, { formats, maxNumberOfSymbols: 8, binarizer, tryHarder: true }); return [performance.now() - t0, r[0]?.text ?? ''] }
    for (let i = 0; i < 5; i++) await run('LocalAverage')
    const out = { LocalAverage: [], FixedThreshold: [], text: '' }
    for (let i = 0; i < 40; i++) { const b = i % 2 ? 'FixedThreshold' : 'LocalAverage'; const [ms, text] = await run(b); out[b].push(ms); out.text = text }
    window.benchResult = out
  </script>`
  const http = createServer((req, res) => {
    const url = new URL(req.url, 'http://x')
    if (url.pathname === '/') return res.writeHead(200, { 'content-type': 'text/html' }).end(page)
    const file = url.pathname === '/label.png' ? join(work, 'label.png') : join(pkg, url.pathname)
    if (!file.startsWith(pkg) && file !== join(work, 'label.png')) return res.writeHead(404).end()
    let body
    try {
      body = readFileSync(file)
    } catch {
      return res.writeHead(404).end()
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body)
  })
  await new Promise((r) => http.listen(0, '127.0.0.1', r))
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] })
  try {
    const tab = await browser.newPage()
    await tab.goto(`http://127.0.0.1:${http.address().port}/`)
    await tab.waitForFunction(() => window.benchResult, null, { timeout: 120_000 })
    const out = await tab.evaluate(() => window.benchResult)
    results.decode = {
      local_average_median_ms: median(out.LocalAverage),
      fixed_threshold_median_ms: median(out.FixedThreshold),
      decoded_matches: out.text === last.body.code,
      frames: out.LocalAverage.length + out.FixedThreshold.length,
    }
  } finally {
    await browser.close()
    http.close()
  }
} finally {
  await server.stop()
  rmSync(work, { recursive: true, force: true })
}
console.log(
  JSON.stringify(
    { ...results, load_average: readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ') },
    null,
    2,
  ),
)
