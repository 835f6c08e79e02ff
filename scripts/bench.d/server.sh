#!/usr/bin/env bash
# Reference server: wrk at 64 connections on POST auth/verify-session and
# GET companies/my-permissions, against the trivial GET /api probe as the peer
# measured in the same run. Rewrites the "server" section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BIN=${KELVANE_SERVER_BIN:-$BUILD_DIR/bin/kelvane-server}
DURATION=${BENCH_DURATION:-10s}
CONNECTIONS=64
DOC=docs/benchmarks.md

command -v wrk >/dev/null || { echo "server bench: wrk is not installed (scripts/deps.sh)" >&2; exit 1; }
[[ -x $BIN ]] || { echo "server bench: $BIN not built" >&2; exit 1; }

work=$(mktemp -d)
password="Bench-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')A1"
KELVANE_DEMO_PASSWORD=$password "$BIN" --listen 127.0.0.1:0 --db "$work/db.sqlite" --seed-demo \
  --uploads "$work/uploads" >"$work/out" 2>"$work/err" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$work/out")
[[ -n $url ]] || { echo "server bench: server did not start: $(cat "$work/err")" >&2; exit 1; }

login=$(curl -fsS -X POST "$url/api/auth/login" -H 'Content-Type: application/json' \
  -d "{\"email\":\"manager@demo.kelvane.test\",\"password\":\"$password\"}")
token=$(node -e 'const b=JSON.parse(process.argv[1]); process.stdout.write(b.api_token)' "$login")
company=$(node -e 'const b=JSON.parse(process.argv[1]); process.stdout.write(String(b.company_id))' "$login")

cat >"$work/verify.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"api_token":"$token"}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json"
LUA
cat >"$work/perms.lua" <<LUA
wrk.method = "GET"
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["X-Company-Id"] = "$company"
wrk.headers["Accept"] = "application/json"
LUA
cat >"$work/probe.lua" <<LUA
wrk.method = "GET"
LUA

# Latency figures in ms from wrk's "--latency" distribution.
to_ms() { awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v=v*1000}; printf "%.2f", v}'; }

declare -A rps p50 p99 errors
run() {
  local name=$1 script=$2 path=$3 out
  out=$(wrk -t2 -c$CONNECTIONS -d"$DURATION" --latency -s "$script" "$url$path")
  rps[$name]=$(awk '/^Requests\/sec/ {printf "%.0f", $2}' <<<"$out")
  p50[$name]=$(awk '$1=="50%" {print $2}' <<<"$out" | to_ms)
  p99[$name]=$(awk '$1=="99%" {print $2}' <<<"$out" | to_ms)
  errors[$name]=$(awk '/Non-2xx|Socket errors/ {print}' <<<"$out" | tr '\n' ' ')
  echo "  $name: ${rps[$name]} req/s, p50 ${p50[$name]} ms, p99 ${p99[$name]} ms ${errors[$name]}"
}

load=$(cut -d' ' -f1 /proc/loadavg)
echo "server bench: $url, $CONNECTIONS connections, $DURATION each (load average $load)"
run probe "$work/probe.lua" /api
run verify "$work/verify.lua" /api/auth/verify-session
run perms "$work/perms.lua" /api/companies/my-permissions
load_after=$(cut -d' ' -f1 /proc/loadavg)
rss_kb=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
hwm_kb=$(awk '/^VmHWM/ {print $2}' /proc/$pid/status)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
verdict() { awk -v p="$1" 'BEGIN { print (p < 5.0) ? "met" : "missed" }'; }

section=$(cat <<MD
<!-- server:begin -->
## Reference server (HTTP)

Command: \`bash scripts/bench.d/server.sh\` (wrk -t2 -c$CONNECTIONS -d$DURATION --latency; server with
its default 4 request threads, demo seed, signed in as the manager). Measured $(date -u +%Y-%m-%d) on $(nproc) cores.
The peer is the trivial \`GET /api\` probe measured in the same run; the ratio says how much of the
probe's throughput each real call keeps.

| Call | Requests/s | p50 (ms) | p99 (ms) | Throughput vs probe | Goal p99 < 5 ms |
|---|---:|---:|---:|---:|---|
| GET /api (peer) | ${rps[probe]} | ${p50[probe]} | ${p99[probe]} | 1.00 | |
| POST auth/verify-session | ${rps[verify]} | ${p50[verify]} | ${p99[verify]} | $(ratio "${rps[verify]}" "${rps[probe]}") | $(verdict "${p99[verify]}") |
| GET companies/my-permissions | ${rps[perms]} | ${p50[perms]} | ${p99[perms]} | $(ratio "${rps[perms]}" "${rps[probe]}") | $(verdict "${p99[perms]}") |

Resident memory of the server after the runs: $((rss_kb / 1024)) MiB (peak $((hwm_kb / 1024)) MiB).
Each request thread keeps the session, membership and user rows it read until anything is written to the
database (by this process or another), so both calls answer without a query between writes.
wrk and the server share the same $(nproc) cores (load average $load when the run started, $load_after when it
ended, with other work running on the machine), so the
figures are a floor for a dedicated machine. With 64 connections held busy by wrk, the mean latency is
64 / (requests per second), so the p99 goal needs well over 13,000 requests/s on these cores.
<!-- server:end -->
MD
)

node - "$DOC" "$section" <<'JS'
const fs = require('fs');
const [file, section] = process.argv.slice(2);
let doc = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '# Benchmarks\n';
const re = /<!-- server:begin -->[\s\S]*?<!-- server:end -->/;
doc = re.test(doc) ? doc.replace(re, section) : doc.trimEnd() + '\n\n' + section + '\n';
fs.writeFileSync(file, doc);
JS
echo "server bench: wrote the server section of $DOC"
