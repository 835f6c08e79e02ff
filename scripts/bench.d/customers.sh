#!/usr/bin/env bash
# Lists at scale, in one run: the customers list (10,000 customers, then 100,000), the
# orders list and an order's page (100,000 orders) and "Find a price" (200,000 items),
# all in the demo company, against json-server serving the same customers and orders.
# wrk, 64 connections, a different query on every request and writes alongside; then the
# single-request time of each list shape right after a write. Rewrites the customers
# section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BIN=${KELVANE_SERVER_BIN:-$PWD/$BUILD_DIR/bin/kelvane-server}
DURATION=${BENCH_DURATION:-10s}
REPEATS=${BENCH_REPEATS:-30}
CONNECTIONS=64
THREADS=2
work=$(mktemp -d)
server_pid=""
peer_pid=""
writer_pid=""
cleanup() {
  [[ -n $writer_pid ]] && kill "$writer_pid" 2>/dev/null || true
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in wrk sqlite3 node curl; do command -v $tool >/dev/null || { echo "lists bench: $tool missing" >&2; exit 1; }; done
[[ -x $BIN ]] || { echo "lists bench: no server at $BIN (make build)" >&2; exit 1; }

free_port() { node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }

export KELVANE_DEMO_PASSWORD="Bench-$(od -An -tx8 -N8 /dev/urandom | tr -d ' ')1a"
port=$(free_port)
"$BIN" --listen "127.0.0.1:$port" --db "$work/db.sqlite" --seed-demo >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
grep -q "listening on" "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }
api="http://127.0.0.1:$port/api"

login=$(curl -sf -H 'Content-Type: application/json' -d "{\"email\":\"owner@demo.kelvane.test\",\"password\":\"$KELVANE_DEMO_PASSWORD\"}" "$api/auth/login")
token=$(node -e 'const b=JSON.parse(process.argv[1]);console.log(b.api_token)' "$login")
company=$(node -e 'const b=JSON.parse(process.argv[1]);console.log(b.company_id)' "$login")
auth=(-H "Authorization: Bearer $token" -H "X-Company-Id: $company" -H "Accept: application/json")

echo "lists bench: loading 10,000 customers and 100,000 orders" >&2
node scripts/bench.d/customers-data.mjs "$company" "$work/customers.sql" "$work/customers.json" 10000 0
node scripts/bench.d/orders-data.mjs "$company" 100000 "$work/orders.sql" "$work/orders.json"
sqlite3 "$work/db.sqlite" <"$work/customers.sql"
sqlite3 "$work/db.sqlite" <"$work/orders.sql"
node -e 'const fs=require("fs");const [c,o,out]=process.argv.slice(1);fs.writeFileSync(out,JSON.stringify({customers:JSON.parse(fs.readFileSync(c)).customers,orders:JSON.parse(fs.readFileSync(o))}))' \
  "$work/customers.json" "$work/orders.json" "$work/db.json"
echo "lists bench: importing 200,000 price list items" >&2
node scripts/bench.d/prices-data.mjs "$api" "$token" "$company" >/dev/null
customers_total=$(sqlite3 "$work/db.sqlite" "SELECT COUNT(*) FROM customers WHERE company_id = $company")
orders_total=$(sqlite3 "$work/db.sqlite" "SELECT COUNT(*) FROM orders WHERE company_id = $company")
items_total=$(sqlite3 "$work/db.sqlite" "SELECT COUNT(*) FROM price_search WHERE company_id = $company")
order_min=$(sqlite3 "$work/db.sqlite" "SELECT MIN(id) FROM orders WHERE company_id = $company")
order_max=$(sqlite3 "$work/db.sqlite" "SELECT MAX(id) FROM orders WHERE company_id = $company")
write_id=$(sqlite3 "$work/db.sqlite" "SELECT MIN(id) FROM customers WHERE company_id = $company")

peer_port=$(free_port)
npx --no-install json-server --port "$peer_port" "$work/db.json" >"$work/peer.log" 2>&1 &
peer_pid=$!
for _ in $(seq 300); do curl -sf "http://localhost:$peer_port/customers?_page=1&_per_page=1" >/dev/null 2>&1 && break; sleep 0.2; done
peer_version=$(node -p 'require("json-server/package.json").version')

# Writes alongside: a customer's notes, `rate` per second (any write ends every cached
# answer and count of every connection).
start_writer() {
  local rate=$1
  (
    i=0
    while :; do
      curl -sf -X PUT "${auth[@]}" -H 'Content-Type: application/json' -d "{\"notes\":\"<p>w$i</p>\"}" \
        "$api/companies/customers/$write_id/notes/update" >/dev/null || true
      i=$((i + 1))
      sleep "$(node -e "console.log((1/$rate).toFixed(3))")"
    done
  ) &
  writer_pid=$!
}
stop_writer() { kill "$writer_pid" 2>/dev/null || true; wait "$writer_pid" 2>/dev/null || true; writer_pid=""; }

lua_head() {
  cat <<LUA
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["X-Company-Id"] = "$company"
wrk.headers["Accept"] = "application/json"
local n = 0
LUA
}
# customers: 20 pages x 3 sorts x 2 directions x 6 searches = 1,440 queries
{ lua_head; cat <<'LUA'
local searches = {"kowal", "nowak", "ski", "mazur", "anna", "krak"}
local sorts = {"name", "email", "city"}
local dirs = {"asc", "desc"}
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
} >"$work/customers.lua"
# orders: page 2 of 25, 3 sorts x 2 directions x 5 status filters x 6 searches = 180 queries
{ lua_head; cat <<'LUA'
local searches = {"", "kowal", "blat", "zl-2025-1", "granit", "an"}
local statuses = {"", "active", "completed", "on_hold", "active,awaiting_advance"}
local sorts = {"order_number", "deadline", "created_at"}
local dirs = {"asc", "desc"}
request = function()
  n = n + 1
  local i = n
  local sort = sorts[i % 3 + 1]; i = math.floor(i / 3)
  local dir = dirs[i % 2 + 1]; i = math.floor(i / 2)
  local status = statuses[i % 5 + 1]; i = math.floor(i / 5)
  local search = searches[i % 6 + 1]
  local q = "/api/companies/orders?page=2&limit=25&sort_by=" .. sort .. "&sort_dir=" .. dir
  if status ~= "" then q = q .. "&status=" .. status end
  if search ~= "" then q = q .. "&search=" .. search end
  return wrk.format("GET", q)
end
LUA
} >"$work/orders.lua"
{ lua_head; cat <<LUA
request = function()
  n = n + 1
  return wrk.format("GET", "/api/companies/orders/" .. ($order_min + (n * 7919) % ($order_max - $order_min + 1)))
end
LUA
} >"$work/order.lua"
{ lua_head; cat <<'LUA'
local queries = {"granit", "carrara", "d%C4%85b", "strzegom%203%20cm", "poler", "bazalt", "GR-0012", "%C5%82upek", "trawertyn%20yellow", "kw", "impala%204", "jesion"}
request = function()
  n = n + 1
  return wrk.format("GET", "/api/companies/price-lists/search?q=" .. queries[n % #queries + 1])
end
LUA
} >"$work/prices.lua"
# json-server: the same pages and sorts of the same records (it has no substring search:
# the customers get an exact last-name match, the orders their status filter).
cat >"$work/peer-customers.lua" <<'LUA'
local names = {"Kowalski", "Nowak", "Mazur", "Wójcik", "Kozłowski", "Krawczyk"}
local sorts = {"last_name", "email", "city"}
local dirs = {"", "-"}
local n = 0
request = function()
  n = n + 1
  local i = n
  local page = i % 20 + 1; i = math.floor(i / 20)
  local sort = sorts[i % 3 + 1]; i = math.floor(i / 3)
  local dir = dirs[i % 2 + 1]; i = math.floor(i / 2)
  return wrk.format("GET", "/customers?_page=" .. page .. "&_per_page=25&_sort=" .. dir .. sort .. "&last_name=" .. names[i % 6 + 1])
end
LUA
cat >"$work/peer-orders.lua" <<'LUA'
local statuses = {"active", "completed", "on_hold", "cancelled", "awaiting_advance"}
local sorts = {"id", "deadline", "created_at"}
local dirs = {"", "-"}
local n = 0
request = function()
  n = n + 1
  local i = n
  local sort = sorts[i % 3 + 1]; i = math.floor(i / 3)
  local dir = dirs[i % 2 + 1]; i = math.floor(i / 2)
  return wrk.format("GET", "/orders?_page=2&_per_page=25&_sort=" .. dir .. sort .. "&status=" .. statuses[i % 5 + 1])
end
LUA
{ lua_head; cat <<'LUA'
request = function()
  return wrk.format("GET", "/api/companies/customers?page=3&limit=25&sort_by=name&sort_dir=asc&search=kowal")
end
LUA
} >"$work/memo.lua"

run() { wrk -t$THREADS -c$CONNECTIONS -d"$DURATION" --latency "$@"; }
rps() { awk '/Requests\/sec/ {printf "%.1f", $2}' "$1"; }
p99() { to_ms "$(awk '$1 == "99%" {print $2}' "$1")"; }
p50() { to_ms "$(awk '$1 == "50%" {print $2}' "$1")"; }
errors() { awk '/Non-2xx|Socket errors/ {print}' "$1" | tr '\n' ' '; }
to_ms() { node -e 'const v=process.argv[1];const m=v.match(/^([\d.]+)(us|ms|s)$/);if(!m){console.log(v);process.exit()}const n=Number(m[1])*({us:0.001,ms:1,s:1000})[m[2]];console.log(n.toFixed(2))' "$1"; }
ratio() { node -e "console.log(${2} >= 1 ? (${1}/${2}).toFixed(1) + '×' : 'not measurable (json-server under 1 request/s)')"; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "lists bench: wrk runs" >&2
start_writer 10
run -s "$work/customers.lua" "http://127.0.0.1:$port/" >"$work/w-customers.txt"
run -s "$work/peer-customers.lua" "http://localhost:$peer_port/" >"$work/w-peer-customers.txt"
stop_writer
start_writer 1
run -s "$work/orders.lua" "http://127.0.0.1:$port/" >"$work/w-orders.txt"
run -s "$work/order.lua" "http://127.0.0.1:$port/" >"$work/w-order.txt"
run -s "$work/peer-orders.lua" "http://localhost:$peer_port/" >"$work/w-peer-orders.txt"
run -s "$work/prices.lua" "http://127.0.0.1:$port/" >"$work/w-prices.txt"
stop_writer
run -s "$work/memo.lua" "http://127.0.0.1:$port/" >"$work/w-memo.txt"
load_mid=$(cut -d' ' -f1-3 /proc/loadavg)

echo "lists bench: single shapes" >&2
customer_shapes=(
  'page=1&limit=25'
  'page=3&limit=25&sort_by=name&sort_dir=asc'
  'page=3&limit=25&sort_by=email&sort_dir=desc'
  'page=3&limit=25&sort_by=city&sort_dir=asc'
  'page=3&limit=25&sort_by=name&sort_dir=asc&search=kowal'
  'page=3&limit=25&sort_by=city&sort_dir=asc&search=ski'
  'page=1&limit=25&search=ab'
)
order_shapes=(
  'page=2&limit=25'
  'page=2&limit=25&sort_by=deadline&sort_dir=asc&status=active'
  'page=2&limit=25&sort_by=created_at&sort_dir=desc&search=kowal'
  'page=2&limit=25&sort_by=deadline&sort_dir=desc&status=active,on_hold&search=blat'
  'page=2&limit=25&search=an'
)
shapes10=$(node scripts/bench.d/list-shapes.mjs "$api" "$token" "$company" "$REPEATS" companies/customers "${customer_shapes[@]}")
orders_shapes=$(node scripts/bench.d/list-shapes.mjs "$api" "$token" "$company" "$REPEATS" companies/orders "${order_shapes[@]}")
node scripts/bench.d/customers-data.mjs "$company" "$work/more.sql" "$work/more.json" 90000 10000
sqlite3 "$work/db.sqlite" <"$work/more.sql"
customers_total_100=$(sqlite3 "$work/db.sqlite" "SELECT COUNT(*) FROM customers WHERE company_id = $company")
shapes100=$(node scripts/bench.d/list-shapes.mjs "$api" "$token" "$company" "$REPEATS" companies/customers "${customer_shapes[@]}")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

row() { # label request file [peer file]
  local r="| $1 | $2 | $(rps "$3") | $(p50 "$3") | $(p99 "$3") |"
  echo "$r"
}
c_ratio=$(ratio "$(rps "$work/w-customers.txt")" "$(rps "$work/w-peer-customers.txt")")
o_ratio=$(ratio "$(rps "$work/w-orders.txt")" "$(rps "$work/w-peer-orders.txt")")
m_ratio=$(ratio "$(rps "$work/w-memo.txt")" "$(rps "$work/w-peer-customers.txt")")
errs=""
for f in "$work"/w-*.txt; do e=$(errors "$f"); [[ -n $e ]] && errs+="$(basename "$f" .txt | sed 's/^w-//'): $e; "; done

section=$(cat <<MD
<!-- customers:begin -->
## Lists: customers, orders, "Find a price"

Command: \`bash scripts/bench.d/customers.sh\` (part of \`make bench\`), $(date -u +%Y-%m-%d), $(nproc) cores shared with
other work: load average $load at the start, $load_mid after the wrk runs, $load_after at the end. On a machine this
loaded the absolute figures are a floor; compare the ratios against json-server $peer_version, measured in the same run
on the same cores. One server (\`--seed-demo\`, default request threads) with, in the demo company, $customers_total
customers, $orders_total orders and $items_total current price list items (ten lists of 20,000 imported and published
through the API). wrk, $THREADS threads, $CONNECTIONS connections, $DURATION per row, a different query on every
request (more queries than the server keeps answers for), and writes alongside: a customer's notes, 10 per second for
the customers rows and 1 per second for the orders and price rows (every write ends every cached answer and count).

| Request (varied) | What changes | Requests/s | p50 ms | p99 ms |
|---|---|---:|---:|---:|
$(row "kelvane: \`companies/customers\`, 10 writes/s" "20 pages × sort by name/e-mail/city × asc/desc × 6 substring searches" "$work/w-customers.txt")
$(row "json-server: \`customers\`, same time" "20 pages × 3 sorts × 2 directions × 6 exact last names (it has no substring search)" "$work/w-peer-customers.txt")
$(row "kelvane: \`companies/orders\`, page 2 of 25, 1 write/s" "3 sorts × 2 directions × 5 status filters × 6 searches (none, 2 letters, words, a number)" "$work/w-orders.txt")
$(row "kelvane: \`companies/orders/{id}\` (the order's page), 1 write/s" "any of the $orders_total orders" "$work/w-order.txt")
$(row "json-server: \`orders\`, page 2 of 25, same time" "3 sorts × 2 directions × 5 status values" "$work/w-peer-orders.txt")
$(row "kelvane: \`companies/price-lists/search?q=…\` (100 cheapest matches of $items_total items), 1 write/s" "12 queries: common and rare words, a phrase, a code, 2 letters" "$work/w-prices.txt")
$(row "kelvane: memo — the same customers query repeated, no writes" "nothing: answered from the per-connection read memo, not from SQLite" "$work/w-memo.txt")

Ratios against json-server in the same run: customers **${c_ratio}** (goal ≥ 30×), orders **${o_ratio}**; the memo row
${m_ratio} (a repeated query, which is what it measures). p99 goal < 20 ms for the varied rows.
$( [[ -n $errs ]] && echo "wrk reported: $errs" )

### Each list shape right after a write

\`node scripts/bench.d/list-shapes.mjs\` within the same run: before every request the customer's notes are written,
so neither the read memo nor a cached count answers it; the time is the HTTP round trip on a kept-alive loopback
connection (client included), median and p90 of $REPEATS. Goals (idle machine): ≤ 1 ms at 10,000 rows, ≤ 5 ms at 100,000.

Customers, $customers_total rows:

$shapes10

Customers, $customers_total_100 rows:

$shapes100

Orders, $orders_total rows:

$orders_shapes

Before the list runner (the same customer shapes, 10,000 rows, idle machine): 0.83, 1.35, 11.5, 10.1, 3.35, 9.3, 9.3 ms.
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
text = re.test(text) ? text.replace(re, () => s) : text.trimEnd() + "\n\n" + s + "\n";
fs.writeFileSync(doc, text);
' "$doc"
echo "$section"
