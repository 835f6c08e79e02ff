// Websocket fan-out benchmark: N subscribed pusher-js clients (spread over
// worker processes), E events published through the server's HTTP write path,
// delivery latency from the publishing request to each client's handler.
//
//   node scripts/bench.d/live-fanout.mjs [--clients 1000] [--events 1000] [--rate 200]
//        [--workers 2] [--warmup 50] [--target server|peer] [--out result.json]
//
// LIVE_TRACE=/tmp/prefix writes each worker's [seq, client, latency ms]
// triples to /tmp/prefix.<pid>, to tell a late send (every client of an event
// late, in both workers) from a starved client process (one worker late).
//
// --target peer runs the same clients against a minimal Pusher-protocol
// fan-out server written on node's `ws` (live-peer.mjs), the reference point.
import { fork, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { startServer, signIn, api, connectPusher, jsonAuthorizer } = await import(
  resolve(root, 'server/tests/api/live_server.mjs')
);

const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

// ---- worker: holds a share of the clients and records what arrives
if (process.argv.includes('--worker')) {
  process.once('message', async (cfg) => {
    const { count, events, channel } = cfg;
    const seen = new Uint8Array(count * events);
    const latencies = [];
    const trace = [];
    const clients = [];
    let subscribed = 0;
    let failures = 0;
    const server = { url: cfg.url, port: cfg.port };
    for (let c = 0; c < count; c++) {
      const pusher = connectPusher(server, jsonAuthorizer(server, () => cfg.token), { key: cfg.key });
      clients.push(pusher);
      const ch = pusher.subscribe(channel);
      ch.bind('pusher:subscription_succeeded', () => subscribed++);
      ch.bind('pusher:subscription_error', (e) => { failures++; if (process.env.LIVE_TRACE) console.error('refused', JSON.stringify(e)); });
      ch.bind('.production.updated', (data) => {
        if (data.seq < 0) return; // warm-up event
        const l = now() - data.t;
        latencies.push(l);
        if (process.env.LIVE_TRACE) trace.push([data.seq, c, Math.round(l)]);
        if (data.seq >= 0 && data.seq < events) seen[c * events + data.seq]++;
      });
      if (c % 50 === 49) await sleep(20); // connect in waves rather than one burst
    }
    // A client that never gets an answer counts as failed after the deadline.
    const deadline = Date.now() + 180_000;
    while (subscribed + failures < count && Date.now() < deadline) await sleep(50);
    const states = {};
    for (const p of clients) states[p.connection.state] = (states[p.connection.state] ?? 0) + 1;
    if (subscribed < count) console.error(`worker: ${subscribed}/${count} subscribed, ${failures} refused, states ${JSON.stringify(states)}`);
    process.send({ type: 'ready', subscribed, failures });
    process.once('message', async () => {
      let missing = 0;
      let duplicates = 0;
      for (const v of seen) {
        if (v === 0) missing++;
        else if (v > 1) duplicates += v - 1;
      }
      for (const p of clients) p.disconnect();
      // Exit only once the (large) report has been handed over.
      if (process.env.LIVE_TRACE) writeFileSync(`${process.env.LIVE_TRACE}.${process.pid}`, JSON.stringify(trace));
      process.send({ type: 'done', latencies, missing, duplicates }, () => process.exit(0));
    });
  });
} else {
  await main();
}

function rssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// CPU seconds the process has used (user + system).
function cpuSeconds(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return null;
  }
}

function percentile(sorted, p) {
  if (!sorted.length) return null;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function startPeer() {
  const child = spawn(process.execPath, [resolve(here, 'live-peer.mjs')], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`peer exited ${code}`)));
  });
  return {
    url,
    port: Number(new URL(url).port),
    child,
    key: 'peer',
    async publish(body) {
      const res = await fetch(`${url}/publish`, { method: 'POST', body: JSON.stringify(body) });
      return res.status;
    },
    async stop() {
      child.kill('SIGTERM');
    },
  };
}

async function main() {
  const clients = Number(arg('clients', 1000));
  const events = Number(arg('events', 1000));
  const rate = Number(arg('rate', 200)); // events per second
  const workers = Number(arg('workers', 2));
  const warmup = Number(arg('warmup', 50));
  const target = arg('target', 'server');
  const out = arg('out', null);

  let server;
  let token = '';
  let channel;
  let publish;
  let pid;
  let key = 'kelvane';
  if (target === 'peer') {
    server = await startPeer();
    channel = 'private-company.1.production';
    publish = (data) => server.publish({ channel, event: '.production.updated', data });
    key = server.key;
    pid = server.child.pid;
  } else {
    // Every client (its websocket and its authorising requests) comes from 127.0.0.1: no per-address cap.
    server = await startServer({ extraEnv: { KELVANE_MAX_CONNECTIONS_PER_ADDRESS: '0' } });
    const owner = await signIn(server, 'owner@demo.kelvane.test');
    token = owner.token;
    channel = `private-company.${owner.companyId}.production`;
    publish = async (data) =>
      (await api(server, 'POST', 'test-hooks/live/publish', { token, companyId: owner.companyId, body: { action: 'bench', data } })).status;
    pid = server.child.pid;
  }
  const rssIdle = rssKb(pid);

  const t0 = now();
  const procs = [];
  for (let w = 0; w < workers; w++) {
    const count = Math.floor(clients / workers) + (w < clients % workers ? 1 : 0);
    const p = fork(fileURLToPath(import.meta.url), ['--worker'], { stdio: 'inherit' });
    procs.push(p);
    p.send({ url: server.url, port: server.port, token, channel, count, events, key });
  }
  const ready = await Promise.all(procs.map((p) => new Promise((ok) => p.once('message', ok))));
  const subscribeSeconds = (now() - t0) / 1000;
  const subscribed = ready.reduce((s, r) => s + r.subscribed, 0);
  const rssSubscribed = rssKb(pid);

  // Unmeasured warm-up events (negative seq) first, on both targets: the
  // clients' JIT and first-message paths otherwise dominate the first second.
  for (let i = 0; i < warmup; i++) {
    await publish({ seq: -1, t: now() });
    await sleep(1000 / rate);
  }
  if (warmup) await sleep(1000);

  const cpuBefore = cpuSeconds(pid);
  const loadAverage = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  const interval = 1000 / rate;
  const start = now();
  let publishErrors = 0;
  const publishMs = [];
  for (let i = 0; i < events; i++) {
    const due = start + i * interval;
    const wait = due - now();
    if (wait > 1) await sleep(wait);
    const t = now();
    const status = await publish({ seq: i, t });
    publishMs.push(now() - t);
    if (status !== 202) publishErrors++;
  }
  publishMs.sort((a, b) => a - b);
  const publishSeconds = (now() - start) / 1000;
  await sleep(2000); // let the last events drain
  const rssAfter = rssKb(pid);
  const cpuPublishing = cpuSeconds(pid) - cpuBefore;

  const done = await Promise.all(
    procs.map(
      (p) =>
        new Promise((ok) => {
          p.on('message', (m) => m.type === 'done' && ok(m));
          p.send({ type: 'finish' });
        }),
    ),
  );
  const latencies = done.flatMap((d) => d.latencies).sort((a, b) => a - b);
  const result = {
    target,
    clients,
    subscribed,
    events,
    rate,
    workers,
    warmup,
    expected: subscribed * events,
    delivered: latencies.length,
    missing: done.reduce((s, d) => s + d.missing, 0),
    duplicates: done.reduce((s, d) => s + d.duplicates, 0),
    publish_errors: publishErrors,
    subscribe_seconds: Number(subscribeSeconds.toFixed(2)),
    publish_seconds: Number(publishSeconds.toFixed(2)),
    latency_ms: {
      p50: Number(percentile(latencies, 50)?.toFixed(2)),
      p90: Number(percentile(latencies, 90)?.toFixed(2)),
      p99: Number(percentile(latencies, 99)?.toFixed(2)),
      max: Number(latencies.at(-1)?.toFixed(2)),
    },
    publish_request_ms: { p50: Number(percentile(publishMs, 50)?.toFixed(2)), p99: Number(percentile(publishMs, 99)?.toFixed(2)) },
    load_average: Number(loadAverage),
    server_cpu_seconds_publishing: Number(cpuPublishing.toFixed(2)),
    rss_kb: { idle: rssIdle, subscribed: rssSubscribed, after: rssAfter },
  };
  await server.stop();
  console.log(JSON.stringify(result));
  if (out) writeFileSync(out, JSON.stringify(result, null, 2));
  process.exit(result.missing === 0 && result.duplicates === 0 && result.publish_errors === 0 ? 0 : 1);
}
