#!/usr/bin/env bash
# Live-event fan-out: 1,000 subscribed pusher-js clients, 1,000 events published
# through the server's HTTP write path, delivery latency per client; the same
# clients against a minimal node `ws` Pusher-protocol peer as the reference.
# Writes the live section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
CLIENTS=${LIVE_BENCH_CLIENTS:-1000}
EVENTS=${LIVE_BENCH_EVENTS:-1000}
# 25/s is a rate both sides hold with 1,000 clients on 2 cores; at 50/s the clients
# saturate, the peer's synchronous fan-out slows its own publisher down and the
# two sides no longer carry the same load (compare "time to publish all").
RATE=${LIVE_BENCH_RATE:-25}
WORKERS=${LIVE_BENCH_WORKERS:-2}
export KELVANE_SERVER_BIN=${KELVANE_SERVER_BIN:-$PWD/$BUILD_DIR/bin/kelvane-server}
[[ -x $KELVANE_SERVER_BIN ]] || { echo "live bench: $KELVANE_SERVER_BIN is missing (build first)" >&2; exit 1; }

args=(--clients "$CLIENTS" --events "$EVENTS" --rate "$RATE" --workers "$WORKERS")
status=0
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
server=$(node scripts/bench.d/live-fanout.mjs "${args[@]}" --target server | tail -1) || status=1
peer=$(node scripts/bench.d/live-fanout.mjs "${args[@]}" --target peer | tail -1) || true
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

SERVER="$server" PEER="$peer" LOAD="$load_before → $load_after" ARGS="${args[*]}" node - <<'JS'
const fs = require("fs");
const s = JSON.parse(process.env.SERVER);
let p = null;
try { p = JSON.parse(process.env.PEER); } catch {}
const ms = (x) => (x == null ? "–" : `${x.toFixed(1)} ms`);
const ratio = (a, b) => (a != null && b ? (a / b).toFixed(2) : "–");
const mb = (kb) => (kb == null ? "–" : `${(kb / 1024).toFixed(1)} MB`);
// CPU per delivered frame: the figure the fan-out design is about.
const us = (x) => (x == null ? "–" : `${x.toFixed(1)} µs`);
const perFrame = (r) => (r && r.delivered ? (r.server_cpu_seconds_publishing * 1e6) / r.delivered : null);
const row = (label, a, b, f = ms) => `| ${label} | ${f(a)} | ${p ? f(b) : "–"} | ${ratio(a, b)} |`;
const section = `<!-- live:begin -->
## Live events: websocket fan-out

Command: \`make bench\` (this part: \`bash scripts/bench.d/live.sh\`, i.e. \`node scripts/bench.d/live-fanout.mjs ${process.env.ARGS}\`).
${s.subscribed} unmodified pusher-js clients in ${s.workers} node processes subscribe to one private company channel
(each authorised through \`broadcasting/auth\`); ${s.warmup} unmeasured warm-up events, then ${s.events} events published at ${s.rate}/s, one request
at a time. kelvane-server: \`POST /api/test-hooks/live/publish\` (bearer token and company membership checked against SQLite),
the hub serialises the frame once and hands it to each lane (a strand shared by a group of sessions, about one per
core) in one post with all of the lane's subscribers; each session writes its own websocket frames and sends every
frame waiting for it in one gathered write (unfragmented, no compression, TCP_NODELAY), default 4 I/O threads. Reference: the same clients against \`scripts/bench.d/live-peer.mjs\`,
a minimal Pusher-protocol server on node's \`ws\` (one thread, \`POST /publish\` without sign-in or database, \`ws.send\` per
subscriber). Latency runs from just before the publishing request to the event handler in each client, so it includes
the HTTP request, the fan-out and the clients' own parsing, all on the same 2 cores: at this size the clients, not the
servers, are the bottleneck; the rate is one both sides hold (at 50/s the clients saturate, the peer's publisher falls
behind more than ours and its clients get fewer events per second, which reads as a 4-5× latency gap in its favour).
The figures follow the machine's load.
Load average ${process.env.LOAD} (shared machine).

| Measure | kelvane-server | ws peer | ratio |
|---|---|---|---|
| delivered / expected | ${s.delivered} / ${s.expected} | ${p ? `${p.delivered} / ${p.expected}` : "–"} | |
| missing, duplicated | ${s.missing}, ${s.duplicates} | ${p ? `${p.missing}, ${p.duplicates}` : "–"} | |
${row("delivery latency p50", s.latency_ms.p50, p?.latency_ms.p50)}
${row("delivery latency p90", s.latency_ms.p90, p?.latency_ms.p90)}
${row("delivery latency p99", s.latency_ms.p99, p?.latency_ms.p99)}
${row("delivery latency max", s.latency_ms.max, p?.latency_ms.max)}
${row("publishing request p50", s.publish_request_ms.p50, p?.publish_request_ms.p50)}
${row("publishing request p99", s.publish_request_ms.p99, p?.publish_request_ms.p99)}
${row("server resident memory, idle", s.rss_kb.idle, p?.rss_kb.idle, mb)}
${row("server resident memory, all subscribed", s.rss_kb.subscribed, p?.rss_kb.subscribed, mb)}
${row("server resident memory, after the events", s.rss_kb.after, p?.rss_kb.after, mb)}
${row("server CPU time while publishing", s.server_cpu_seconds_publishing, p?.server_cpu_seconds_publishing, (x) => (x == null ? "–" : `${x.toFixed(2)} s`))}
${row("server CPU per delivered frame", perFrame(s), perFrame(p), us)}
| load average (1 min) when publishing began | ${s.load_average} | ${p ? p.load_average : "–"} | |
| time to connect and subscribe all | ${s.subscribe_seconds} s | ${p ? `${p.subscribe_seconds} s` : "–"} | |
| time to publish all (goal ${(s.events / s.rate).toFixed(0)} s) | ${s.publish_seconds} s | ${p ? `${p.publish_seconds} s` : "–"} | |

Reading it: latencies of the two sides follow the load of the clients, which share the 2 cores with the servers;
compare them only within one run. The row to watch is CPU per delivered frame (the ratio column is kelvane-server ÷ peer);
before the batched fan-out it was about 1.2–1.4× the peer's, with one post and one \`sendmsg\` per subscriber and frame.
<!-- live:end -->`;
const file = "docs/benchmarks.md";
let text = fs.readFileSync(file, "utf8");
const re = /<!-- live:begin -->[\s\S]*?<!-- live:end -->/;
text = re.test(text) ? text.replace(re, section) : text.trimEnd() + "\n\n" + section + "\n";
fs.writeFileSync(file, text);
console.log(section);
JS
exit $status
