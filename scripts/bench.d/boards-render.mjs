// A board of 2,000 tickets in headless Chromium against the real server: from navigation
// to every ticket of the board rendered, and the frame times while dragging a ticket
// from one section to another. Rewrites the "boards" section of docs/benchmarks.md.
import { loadavg } from 'node:os'
import { chromium } from '@playwright/test'
import { median, percentile as pct, startBenchServer, writeSection } from './bench-server.mjs'

const TICKETS = Number(process.env.BOARD_BENCH_TICKETS ?? 2000)
const SECTIONS = 5
const RUNS = Number(process.env.BOARD_BENCH_RUNS ?? 5)
const loadBefore = loadavg().map((x) => x.toFixed(2))
const password = 'Bench-Passw0rd!'
const server = await startBenchServer({ demoPassword: password })
const url = server.url

async function api(token, company, method, path, body) {
  const r = await fetch(`${url}/api/${path}`, {
    method,
    headers: {
      Accept: 'application/json',
      'Content-Type': 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(company ? { 'X-Company-Id': String(company) } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const text = await r.text()
  if (!r.ok) throw new Error(`${method} ${path}: ${r.status} ${text}`)
  return text ? JSON.parse(text) : null
}

// The board, its sections and tickets, made through the API like a team would.
const login = await api(null, null, 'POST', 'auth/login', { email: 'owner@demo.kelvane.test', password })
const token = login.api_token
const company = login.company_id
const board = await api(token, company, 'POST', 'companies/boards/create', {
  title: 'Warsztat — 2000 zgłoszeń',
  slug: 'BEN',
  description: '',
  color: 'E8590C',
})
// A new board may come with sections of its own: use them, add the rest.
const sections = (await api(token, company, 'GET', `companies/boards/${board.id}/sections`)).sections.map((s) => s.id)
for (let i = sections.length; i < SECTIONS; i++) {
  sections.push(
    (await api(token, company, 'POST', `companies/boards/${board.id}/sections`, { title: `Etap ${i + 1}` })).id,
  )
}
sections.length = SECTIONS
let made = 0
const queue = Array.from({ length: TICKETS }, (_, i) => i)
await Promise.all(
  Array.from({ length: 8 }, async () => {
    for (let i = queue.shift(); i !== undefined; i = queue.shift()) {
      await api(token, company, 'POST', `companies/boards/sections/${sections[i % SECTIONS]}/cards/add`, {
        title: `Zgłoszenie ${i + 1}: blat ${['granitowy', 'dębowy', 'kwarcowy', 'szklany'][i % 4]} ${60 + (i % 40)} cm`,
      })
      made++
    }
  }),
)

const browser = await chromium.launch({
  executablePath: process.env.E2E_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
})
const renders = []
let drag = null
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 }, locale: 'pl-PL' })
  await page.goto(`${url}/sign-in`)
  await page.locator('[data-test="tab-email"]').click()
  await page.locator('#sign-in-email').fill('owner@demo.kelvane.test')
  await page.locator('#sign-in-password').fill(password)
  await page.locator('[data-test="sign-in-submit"]').click()
  await page.waitForURL((u) => !u.pathname.includes('sign-in'))
  await page.waitForFunction(() => localStorage.getItem('selectedCompanyId') !== null)

  // From the navigation's start (the page's own clock) to the frame after the last ticket is in the document.
  for (let r = 0; r < RUNS; r++) {
    await page.goto(`${url}/boards/${board.id}`)
    const ms = await page.evaluate(
      (n) =>
        new Promise((resolve) => {
          const done = () => document.querySelectorAll('[data-test^="ticket-"]').length >= n
          const finish = () => requestAnimationFrame(() => resolve(performance.now()))
          if (done()) return finish()
          const observer = new MutationObserver(() => {
            if (!done()) return
            observer.disconnect()
            finish()
          })
          observer.observe(document.body, { subtree: true, childList: true })
        }),
      TICKETS,
    )
    renders.push(ms)
  }

  // Drag the first ticket of the first section across to the second section, in small steps.
  const first = page.locator(`[data-test="section-${sections[0]}"] [data-test^="ticket-"]`).first()
  const target = page.locator(`[data-test="section-${sections[1]}"]`)
  const from = await first.boundingBox()
  const to = await target.boundingBox()
  // The list drags with the browser's own drag and drop: moves arrive as "dragover" once it starts.
  await page.evaluate(() => {
    window.__lat = []
    const time = () => {
      const t0 = performance.now()
      requestAnimationFrame(() => requestAnimationFrame(() => window.__lat.push(performance.now() - t0)))
    }
    window.addEventListener('pointermove', time, { capture: true })
    window.addEventListener('dragover', time, { capture: true })
  })
  const x0 = from.x + from.width / 2
  const y0 = from.y + from.height / 2
  const x1 = to.x + to.width / 2
  const y1 = to.y + 200
  await page.mouse.move(x0, y0)
  await page.mouse.down()
  const steps = 120
  for (let i = 1; i <= steps; i++) await page.mouse.move(x0 + ((x1 - x0) * i) / steps, y0 + ((y1 - y0) * i) / steps)
  await page.mouse.up()
  await page.waitForTimeout(500)
  const frames = await page.evaluate(() => window.__lat)
  drag = { frames: frames.length, median: median(frames), p95: pct(frames, 95) }
  console.log('render', renders.map((t) => t.toFixed(0)).join(' '), 'drag', drag)
} finally {
  await browser.close()
  server.stop()
}

const loadAfter = loadavg().map((x) => x.toFixed(2))
const section = `<!-- boards:begin -->
## Boards: a board of ${TICKETS.toLocaleString('en-US')} tickets

Command: \`bash scripts/bench.d/boards.sh\` (built \`web/dist\` served by \`kelvane-server --seed-demo\`, headless
Chromium with software rendering, 1600 × 1000 window). Run ${new Date().toISOString().slice(0, 10)}, load average
${loadBefore.join(' ')} before and ${loadAfter.join(' ')} after (shared 2-core machine). The board has ${SECTIONS}
sections and ${made} tickets, made through the API before the browser starts.

| Measure | Median (ms) | Runs (ms) |
|---|---|---|
| navigation → every ticket rendered (page clock from the navigation's start) | ${median(renders).toFixed(0)} | ${renders.map((t) => t.toFixed(0)).join(', ')} |

Dragging a ticket from the first section to the second: ${drag.frames} pointer and drag-over events, each timed from the event to the
second animation frame after it (the frame that shows it; one to two frame intervals at best): median
${drag.median.toFixed(1)} ms, 95th percentile ${drag.p95.toFixed(1)} ms. Goal 60 frames per second while dragging —
${drag.median <= 34 ? 'met' : 'NOT met'} at the median (two frames of 16.7 ms is the floor of this measure).
<!-- boards:end -->`
writeSection('boards', section)
console.log(section)
