#!/usr/bin/env bash
# Customers list (page, limit 25, sort and a text search) with 10,000 customers in the
# demo company: our server against json-server serving the same records with its own
# paging and sorting. wrk, 64 connections. Rewrites the customers section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BIN=${KELVANE_SERVER_BIN:-$PWD/$BUILD_DIR/bin/kelvane-server}
DURATION=${BENCH_DURATION:-10s}
CONNECTIONS=64
THREADS=2
work=$(mktemp -d)
server_pid=""
peer_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in wrk sqlite3 node; do command -v $tool >/dev/null || { echo "customers bench: $tool missing" >&2; exit 1; }; done
[[ -x $BIN ]] || { echo "customers bench: no server at $BIN (make build)" >&2; exit 1; }

free_port() { node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

export KELVANE_DEMO_PASSWORD="Bench-$(od -An -tx8 -N8 /dev/urandom | tr -d ' ')1a"
port=$(free_port)
"$BIN" --listen "127.0.0.1:$port" --db "$work/db.sqlite" --seed-demo >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
grep -q "listening on" "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }
api="http://127.0.0.1:$port/api"

login=$(curl -sf -H 'Content-Type: application/json' -d "{\"email\":\"owner@demo.kelvane.test\",\"password\":\"$KELVANE_DEMO_PASSWORD\"}" "$api/auth/login")
token=$(node -e 'const b=JSON.parse(process.argv[1]);console.log(b.api_token)' "$login")
company=$(node -e 'const b=JSON.parse(process.argv[1]);console.log(b.company_id)' "$login")

node scripts/bench.d/customers-data.mjs "$company" "$work/customers.sql" "$work/db.json"
sqlite3 "$work/db.sqlite" <"$work/customers.sql"
total=$(sqlite3 "$work/db.sqlite" "SELECT COUNT(*) FROM customers WHERE company_id = $company")

peer_port=$(free_port)
npx --no-install json-server --port "$peer_port" "$work/db.json" >"$work/peer.log" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do curl -sf "http://localhost:$peer_port/customers?_page=1&_per_page=1" >/dev/null 2>&1 && break; sleep 0.2; done

ours_url="$api/companies/customers?page=3&limit=25&sort_by=name&sort_dir=asc&search=kowal"
# json-server has no substring search; its closest is an exact field match.
peer_url="http://localhost:$peer_port/customers?_page=3&_per_page=25&_sort=last_name&last_name=Kowalski"
ours_count=$(curl -sf -H "Authorization: Bearer $token" -H "X-Company-Id: $company" "$ours_url" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{const b=JSON.parse(s);console.log(`${b.results.length} rows of ${b.total_results}`)})')
peer_count=$(curl -sf "$peer_url" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{const b=JSON.parse(s);console.log(`${(b.data??b).length} rows of ${b.items??"?"}`)})')

cat >"$work/headers.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["X-Company-Id"] = "$company"
wrk.headers["Accept"] = "application/json"
LUA

# The same call with a different query on almost every request (20 pages x 3 sorts x 2
# directions x 6 searches = 1,440 queries, more than the server keeps per thread), so nearly
# every answer is read from SQLite instead of the server's read memo.
cat >"$work/cold.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["X-Company-Id"] = "$company"
wrk.headers["Accept"] = "application/json"
local searches = {"kowal", "nowak", "ski", "mazur", "anna", "krak"}
local sorts = {"name", "email", "city"}
local dirs = {"asc", "desc"}
local n = 0
request = function()
  n = n + 1
  local i = n
  local page = i % 20 + 1; i = math.floor(i / 20)
  local sort = sorts[i % 3 + 1]; i = math.floor(i / 3)
  local dir = dirs[i % 2 + 1]; i = math.floor(i / 2)
  local search = searches[i % 6 + 1]
  return wrk.format("GET", "/api/companies/customers?page=" .. page .. "&limit=25&sort_by=" .. sort .. "&sort_dir=" .. dir .. "&search=" .. search)
end
LUA

run() { wrk -t$THREADS -c$CONNECTIONS -d"$DURATION" --latency "$@"; }
rps() { awk '/Requests\/sec/ {print $2}' "$1"; }
p99() { awk '$1 == "99%" {print $2}' "$1"; }
errors() { awk '/Non-2xx|Socket errors/ {print}' "$1" | tr '\n' ' '; }
to_ms() { node -e 'const v=process.argv[1];const m=v.match(/^([\d.]+)(us|ms|s)$/);if(!m){console.log(v);process.exit()}const n=Number(m[1])*({us:0.001,ms:1,s:1000})[m[2]];console.log(n.toFixed(2))' "$1"; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
run -s "$work/headers.lua" "$ours_url" | tee "$work/ours.txt"
run "$peer_url" | tee "$work/peer.txt"
run -s "$work/cold.lua" "http://127.0.0.1:$port/" | tee "$work/cold.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

o_rps=$(rps "$work/ours.txt"); p_rps=$(rps "$work/peer.txt")
o_p99=$(to_ms "$(p99 "$work/ours.txt")"); p_p99=$(to_ms "$(p99 "$work/peer.txt")")
c_rps=$(rps "$work/cold.txt"); c_p99=$(to_ms "$(p99 "$work/cold.txt")")
ratio=$(node -e "console.log((${o_rps}/${p_rps}).toFixed(1))")
cold_ratio=$(node -e "console.log((${c_rps}/${p_rps}).toFixed(1))")
goal_rps=$(node -e "console.log(${o_rps} >= 10*${p_rps} ? 'met' : 'NOT met')")
goal_p99=$(node -e "console.log(${o_p99} < 10 ? 'met' : 'NOT met')")

section=$(cat <<MD
<!-- customers:begin -->
## Customers list

\`bash scripts/bench.d/customers.sh\` (part of \`make bench\`), $(date -u +%Y-%m-%d), $(nproc) cores, load average $load when it started and $load_after when it ended (the machine is shared).
$total customers in the demo company; wrk, $THREADS threads, $CONNECTIONS connections, $DURATION per row, all rows in the same run.
The server keeps each thread's last answers (sessions, memberships, list pages) until anything is written to the
database, by this process or another (SQLite's data_version and the connection's own changes), so the repeated
query of the first row is served from that memo; the third row varies the query on every request and shows the
cost of reading SQLite (trigram search, count, page).

| Server | Request | Answer | Requests/s | p99 (ms) |
|---|---|---|---|---|
| kelvane-server | \`GET companies/customers?page=3&limit=25&sort_by=name&sort_dir=asc&search=kowal\` (signed in, company-scoped, substring search over names, e-mail, phone, VAT, city) | $ours_count | $o_rps | $o_p99 |
| json-server $(node -p 'require("json-server/package.json").version') | \`GET customers?_page=3&_per_page=25&_sort=last_name&last_name=Kowalski\` (no sign-in; exact match, it has no substring search) | $peer_count | $p_rps | $p_p99 |
| kelvane-server, a different query each request | 20 pages × sort by name/e-mail/city × asc/desc × 6 searches (1,440 queries) | 25 rows or fewer | $c_rps | $c_p99 |

Throughput ratio: **${ratio}×** (goal ≥ 10×: $goal_rps); with a different query each request ${cold_ratio}×. Our p99: **${o_p99} ms** (goal < 10 ms: $goal_p99).
$( [[ -n "$(errors "$work/ours.txt")$(errors "$work/peer.txt")$(errors "$work/cold.txt")" ]] && echo "wrk reported: ours $(errors "$work/ours.txt") peer $(errors "$work/peer.txt") varied $(errors "$work/cold.txt")" )
<!-- customers:end -->
MD
)

doc=docs/benchmarks.md
SECTION="$section" node -e '
const fs = require("fs");
const doc = process.argv[1];
let text = fs.readFileSync(doc, "utf8");
const s = process.env.SECTION;
const re = /<!-- customers:begin -->[\s\S]*?<!-- customers:end -->/;
text = re.test(text) ? text.replace(re, s) : text.trimEnd() + "\n\n" + s + "\n";
fs.writeFileSync(doc, text);
' "$doc"
echo "customers bench: ours ${o_rps} req/s p99 ${o_p99} ms; json-server ${p_rps} req/s p99 ${p_p99} ms; ratio ${ratio}x; varied queries ${c_rps} req/s p99 ${c_p99} ms (${cold_ratio}x)"
