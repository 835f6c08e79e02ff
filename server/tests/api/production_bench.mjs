// Board events fan-out: N pusher-js clients on one company production channel while
// moves are made through the board API at a fixed rate; every `order.moved` event must
// reach every client. The same clients against the node `ws` peer of the live benchmark
// (scripts/bench.d/live-peer.mjs), fed the same payloads at the same rate, give the ratio.
//
//   KELVANE_SERVER_BIN=build/bin/kelvane-server node server/tests/api/production_bench.mjs \
//     [--clients 200] [--rate 10] [--seconds 30] [--orders 30]
import { spawn } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { performance } from 'node:perf_hooks'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { api, connectPusher, jsonAuthorizer, signIn, startServer } from './live_server.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`)
  return i >= 0 ? Number(process.argv[i + 1]) : fallback
}
const CLIENTS = arg('clients', 200)
const RATE = arg('rate', 10)
const SECONDS = arg('seconds', 30)
const ORDERS = arg('orders', 30)
const MOVES = RATE * SECONDS
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const now = () => performance.now()
const pct = (sorted, p) =>
  sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : null
const cpuSeconds = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return (Number(f[11]) + Number(f[12])) / 100
}

// Clients count the n-th event of each order; the n-th move of that order started at starts[order][n].
async function connectClients(server, channel, token) {
  const starts = new Map()
  const latencies = []
  const seen = new Map() // `${client}:${order}` -> count
  const clients = []
  let subscribed = 0
  const drops = []
  for (let c = 0; c < CLIENTS; c++) {
    const p = connectPusher(
      server,
      jsonAuthorizer(server, () => token),
      { key: server.key },
    )
    clients.push(p)
    p.connection.bind(
      'state_change',
      (st) => st.current !== 'connected' && st.previous === 'connected' && drops.push([c, st.current]),
    )
    const ch = p.subscribe(channel)
    ch.bind('pusher:subscription_succeeded', () => subscribed++)
    ch.bind('.production.updated', (e) => {
      if (e.action !== 'order.moved') return
      const key = `${c}:${e.order_id}`
      const n = seen.get(key) ?? 0
      seen.set(key, n + 1)
      const t = starts.get(e.order_id)?.[n]
      if (t !== undefined) latencies.push(now() - t)
    })
    if (c % 50 === 49) await sleep(20)
  }
  const deadline = Date.now() + 60_000
  while (subscribed < CLIENTS && Date.now() < deadline) await sleep(50)
  return {
    starts,
    latencies,
    clients,
    get subscribed() {
      return subscribed
    },
    drops,
    seen,
  }
}

async function run(target) {
  let server, publish, pid, channel, token, stop
  const orderIds = []
  if (target === 'server') {
    // Every client connects from 127.0.0.1, so the per-address cap is lifted for the run.
    server = await startServer({ extraEnv: { KELVANE_MAX_CONNECTIONS_PER_ADDRESS: String(CLIENTS * 3 + 100) } })
    server.key = 'kelvane'
    pid = server.child.pid
    const owner = await signIn(server, 'owner@demo.kelvane.test')
    token = owner.token
    const as = (m, p, body) => api(server, m, p, { token, companyId: owner.companyId, body })
    const boards = (await as('GET', 'companies/orders/production-boards')).body.results
    const preset = boards.find((b) => b.is_default).id
    const board = (await as('GET', `companies/orders/production-board/${preset}`)).body
    const [a, b] = board.columns.map((c) => c.stage.id)
    for (let i = 0; i < ORDERS; i++)
      orderIds.push((await as('POST', 'companies/orders', { title: `Bench ${i}` })).body.id)
    const at = new Map(orderIds.map((id) => [id, a]))
    channel = `private-company.${owner.companyId}.production`
    publish = async (order) => {
      const to = at.get(order) === a ? b : a
      at.set(order, to)
      const res = await as('PUT', `companies/orders/production-board/${preset}/move`, {
        order_id: order,
        stage_id: to,
        position: 0,
      })
      if (res.status !== 200) throw new Error(`move ${res.status} ${JSON.stringify(res.body)}`)
    }
    stop = () => server.stop()
  } else {
    const child = spawn(process.execPath, [resolve(here, '../../../scripts/bench.d/live-peer.mjs')], {
      stdio: ['ignore', 'pipe', 'inherit'],
    })
    const url = await new Promise((ok) => {
      let out = ''
      child.stdout.on('data', (d) => {
        out += d
        const m = out.match(/listening on (http:\/\/\S+)/)
        if (m) ok(m[1])
      })
    })
    server = { url, port: Number(new URL(url).port), key: 'peer' }
    pid = child.pid
    token = 'none'
    for (let i = 0; i < ORDERS; i++) orderIds.push(1000 + i)
    channel = 'private-company.1.production'
    publish = async (order) => {
      const res = await fetch(`${url}/publish`, {
        method: 'POST',
        body: JSON.stringify({
          channel,
          event: '.production.updated',
          data: { action: 'order.moved', order_id: order },
        }),
      })
      if (res.status !== 202) throw new Error(`publish ${res.status}`)
    }
    stop = async () => child.kill('SIGTERM')
  }
  const c = await connectClients(server, channel, token)
  const requests = []
  const cpu0 = cpuSeconds(pid)
  const began = now()
  const inflight = []
  for (let k = 0; k < MOVES; k++) {
    const wait = began + (k * 1000) / RATE - now()
    if (wait > 0) await sleep(wait)
    const order = orderIds[k % ORDERS]
    const list = c.starts.get(order) ?? []
    const t = now()
    list.push(t)
    c.starts.set(order, list)
    inflight.push(publish(order).then(() => requests.push(now() - t)))
  }
  await Promise.all(inflight)
  const expected = MOVES * CLIENTS
  const deadline = Date.now() + 30_000
  while (c.latencies.length < expected && Date.now() < deadline) await sleep(100)
  const cpu = cpuSeconds(pid) - cpu0
  const droppedDuringRun = c.drops.length
  for (const p of c.clients) p.disconnect()
  await stop()
  if (process.env.BENCH_DEBUG)
    console.error(
      target,
      'subscribed',
      c.subscribed,
      'drops during the run',
      droppedDuringRun,
      JSON.stringify(c.drops.slice(0, 5)),
      'per-order counts',
      [...new Set([...c.seen.values()])].join(','),
    )
  const l = c.latencies.sort((x, y) => x - y)
  const r = requests.sort((x, y) => x - y)
  return {
    target,
    subscribed: c.subscribed,
    delivered: l.length,
    expected,
    p50: pct(l, 50),
    p90: pct(l, 90),
    p99: pct(l, 99),
    max: l.at(-1),
    request_p50: pct(r, 50),
    request_p99: pct(r, 99),
    cpu_s: cpu,
    cpu_us_per_frame: (cpu * 1e6) / Math.max(1, l.length),
  }
}

const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
const ours = await run('server')
const peer = await run('peer')
const f = (v) => (v == null ? '—' : v.toFixed(1))
console.log(`load average at start: ${load}; ${CLIENTS} clients, ${MOVES} moves at ${RATE}/s over ${ORDERS} orders`)
console.log('| Measure | kelvane-server (board moves) | ws peer (same payloads) | ratio |')
console.log('|---|---|---|---|')
console.log(`| delivered / expected | ${ours.delivered} / ${ours.expected} | ${peer.delivered} / ${peer.expected} | |`)
for (const [name, key] of [
  ['delivery latency p50 (ms)', 'p50'],
  ['delivery latency p90 (ms)', 'p90'],
  ['delivery latency p99 (ms)', 'p99'],
  ['delivery latency max (ms)', 'max'],
  ['request p50 (ms)', 'request_p50'],
  ['request p99 (ms)', 'request_p99'],
  ['server CPU while publishing (s)', 'cpu_s'],
  ['server CPU per delivered frame (µs)', 'cpu_us_per_frame'],
])
  console.log(
    `| ${name} | ${f(ours[key])} | ${f(peer[key])} | ${peer[key] ? (ours[key] / peer[key]).toFixed(2) : '—'} |`,
  )
process.exit(0)
