// Measures the sign-in screen's first load; see web.sh.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { brotliCompressSync, constants } from 'node:zlib'
import { chromium } from '@playwright/test'

const load = loadavg().map((x) => x.toFixed(2))
const RUNS = Number(process.env.WEB_BENCH_RUNS ?? 15)
// A/B rounds: another build (WEB_BENCH_DIST), the browser's language (WEB_BENCH_LOCALE, e.g. pl-PL:
// a language other than English fetches its catalog), and WEB_BENCH_DOC=- to print without writing.
const DIST = process.env.WEB_BENCH_DIST ?? 'web/dist'
const LOCALE = process.env.WEB_BENCH_LOCALE ?? 'en-US'
const bin = [process.env.KELVANE_SERVER_BIN, 'build/bin/kelvane-server', 'build-server/bin/kelvane-server'].find(
  (p) => p && existsSync(p),
)
if (!bin) throw new Error('no kelvane-server binary; run make build')

const dir = mkdtempSync(join(tmpdir(), 'kelvane-bench-web-'))
const server = spawn(bin, ['--listen', '127.0.0.1:0', '--db', join(dir, 'k.db'), '--web', DIST], {
  stdio: ['ignore', 'pipe', 'inherit'],
})
const url = await new Promise((ok, fail) => {
  createInterface({ input: server.stdout }).on('line', (l) => {
    const m = /listening on (http:\/\/\S+)/.exec(l)
    if (m) ok(m[1])
  })
  server.once('exit', (c) => fail(new Error(`server exited ${c}`)))
})

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}
const br = (buf) => brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length

const browser = await chromium.launch({
  executablePath: process.env.E2E_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox'],
})
let sizes = null
const firstPage = []
const splash = []
try {
  for (let i = 0; i < RUNS + 1; i++) {
    const context = await browser.newContext({ locale: LOCALE }) // cold cache every run
    // Timed inside the page: the first frame after the form is in the document with the
    // splash gone (a round trip of the test driver on a loaded machine would add to it).
    await context.addInitScript(() => {
      const ready = () => {
        const form = document.querySelector('form')
        return !!form && !document.body.classList.contains('page-loading') && form.getBoundingClientRect().height > 0
      }
      const observer = new MutationObserver(() => {
        if (!document.body || !ready()) return
        observer.disconnect()
        requestAnimationFrame(() => {
          window.__formShownAt = performance.now()
        })
      })
      observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] })
    })
    const page = await context.newPage()
    const bodies = []
    page.on('response', async (res) => {
      const type = res.request().resourceType()
      if (type === 'script' || type === 'stylesheet') bodies.push(res.body().then((b) => ({ type, url: res.url(), b })))
    })
    await page.goto(`${url}/sign-in`, { waitUntil: 'commit' })
    await page.waitForFunction(() => window.__formShownAt !== undefined)
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0]
      const fcp = performance.getEntriesByName('first-contentful-paint')[0]
      return { now: window.__formShownAt - nav.startTime, fcp: fcp ? fcp.startTime - nav.startTime : null }
    })
    if (i === 0) {
      await page.waitForLoadState('networkidle')
      const all = await Promise.all(bodies)
      const sum = (type) => all.filter((x) => x.type === type).reduce((a, x) => a + br(x.b), 0)
      const raw = (type) => all.filter((x) => x.type === type).reduce((a, x) => a + x.b.length, 0)
      sizes = {
        js: sum('script'),
        css: sum('stylesheet'),
        jsRaw: raw('script'),
        cssRaw: raw('stylesheet'),
        files: all.length,
      }
    } else {
      firstPage.push(t.now)
      if (t.fcp !== null) splash.push(t.fcp)
    }
    await context.close()
  }
} finally {
  await browser.close()
  server.kill('SIGTERM')
  rmSync(dir, { recursive: true, force: true })
}

const kb = (n) => (n / 1024).toFixed(1)
const mFirst = median(firstPage)
const mSplash = median(splash)
const section = [
  '<!-- web:begin -->',
  '## Web client: first screen (sign-in)',
  '',
  `Command: \`bash scripts/bench.d/web.sh\` (built \`${DIST}\` served by \`kelvane-server\`, headless Chromium in ${LOCALE}, cold cache per run).`,
  '',
  '| Measure | Value |',
  '|---|---|',
  `| JavaScript loaded by the sign-in screen, Brotli q11 | ${kb(sizes.js)} KB (raw ${kb(sizes.jsRaw)} KB; goal ≤ 150 KB) |`,
  `| CSS loaded by the sign-in screen, Brotli q11 | ${kb(sizes.css)} KB (raw ${kb(sizes.cssRaw)} KB) |`,
  `| Script and style files requested | ${sizes.files} |`,
  `| Navigation → splash painted (first contentful paint), median of ${splash.length} | ${mSplash.toFixed(0)} ms |`,
  `| Navigation → sign-in form rendered, median of ${RUNS} | ${mFirst.toFixed(0)} ms |`,
  `| Ratio first page / splash (peer in the same run) | ${(mFirst / mSplash).toFixed(2)} |`,
  '',
  `Measured ${new Date().toISOString().slice(0, 10)} on a shared 2-core machine (load average ${load[0]} before, ${loadavg()[0].toFixed(2)} after); timings are noisy, compare the ratio.`,
  '',
  '"Rendered" is taken inside the page: the first animation frame after the form is in the document and the',
  'splash is gone (waiting from the test driver would add its own round trips on a loaded machine).',
  '',
  'What the form waits for, in order: index.html → the entry script and the style sheet (Bootstrap with the brand',
  'variables, icons, Inter; the splash waits for the same style sheet) → the entry runs and installs the services',
  '(the English texts of the frame and the signed-out screens are in the entry; another language fetches only the',
  "frame's and the signed-out screens' areas of its catalog, some 14 KB raw, before the mount) → the router resolves",
  '`/sign-in` → the layout and page chunks (preloaded by index.html next to',
  'the entry) → render. No request to the API and no font is on that path: the session check only runs with a stored',
  'token, and the fonts swap in. Off the path since the previous run: the live-events client (pusher-js, 64 KB raw)',
  "loads only once someone is signed in; the modules' English catalogs (orders, pricing, customers, settings,",
  'security, profile, dashboard: 80 KB raw) load with the first signed-in page, which waits for them; the routes',
  'no longer scan every page path each (some 200 routes at start).',
  '<!-- web:end -->',
].join('\n')

const doc = process.env.WEB_BENCH_DOC ?? 'docs/benchmarks.md'
if (doc === '-') {
  console.log(
    `${DIST} ${LOCALE}: form ${mFirst.toFixed(0)} ms, splash ${mSplash.toFixed(0)} ms, ratio ${(mFirst / mSplash).toFixed(2)}`,
  )
  process.exit(0)
}
let text = readFileSync(doc, 'utf8')
const re = /<!-- web:begin -->[\s\S]*?<!-- web:end -->/
text = re.test(text) ? text.replace(re, section) : `${text.trimEnd()}\n\n${section}\n`
writeFileSync(doc, text)
console.log(section)
