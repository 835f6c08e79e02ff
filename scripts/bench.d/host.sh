#!/usr/bin/env bash
# Desktop host benchmark: start-to-splash and memory versus Chromium --app on the
# same bundle, in-process asset serving, and the program's size without assets.
# Writes the host section of docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${HOST_BENCH_RUNS:-10}
DIST=${KELVANE_WEB_DIST:-web/dist}
bin=$BUILD_DIR/bin
for b in kelvane kelvane_host_bench; do
  [[ -x $bin/$b ]] || { echo "host bench: $bin/$b is missing (build first)" >&2; exit 1; }
done
[[ -f $DIST/index.html ]] || { echo "host bench: $DIST/index.html is missing (build the web client)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# startup.mjs runs its own Xvfb (framebuffer in a file) and session bus.
start=$(node host/bench/startup.mjs "$bin/kelvane" "$DIST" "$RUNS")
serve=$("$bin/kelvane_host_bench" --rounds 20)
cp "$bin/kelvane" "$tmp/kelvane"
# The linker may fold the assets' section into .rodata, so removing it by name can miss them:
# subtract the span between the blob's own symbols from the stripped program instead.
strip -o "$tmp/kelvane-stripped" "$tmp/kelvane"
sym() { nm "$tmp/kelvane" | awk -v n="$1" '$3 == n {print $1}'; }
blob_start=$(sym kelvane_assets_start) blob_end=$(sym kelvane_assets_end)
blob=$((16#${blob_end:-0} - 16#${blob_start:-0}))
((blob > 0)) || { echo "host bench: no kelvane_assets_start/end symbols in $bin/kelvane" >&2; exit 1; }
size_noassets=$(($(stat -c %s "$tmp/kelvane-stripped") - blob))
size_full=$(stat -c %s "$bin/kelvane")
load="$load_before (before) / $(cut -d' ' -f1-3 /proc/loadavg) (after)"

START="$start" SERVE="$serve" SIZE="$size_noassets" FULL="$size_full" RUNS="$RUNS" LOAD="$load" node - <<'JS'
const fs = require("fs");
const s = JSON.parse(process.env.START), v = JSON.parse(process.env.SERVE);
const k = s.kelvane, c = s.chromium;
const r = (a, b) => (a / b).toFixed(2);
const mb = (x) => (x / 1048576).toFixed(2);
const section = `<!-- host:begin -->
## Desktop host

Command: \`make bench\` (this part: \`bash scripts/bench.d/host.sh\`; \`HOST_BENCH_RUNS\` = ${process.env.RUNS} starts
each, alternating which program goes first, after one uncounted warm-up start of each; fresh profile per start).
Load average (1/5/15 min): ${process.env.LOAD} — a shared 2-core machine with other builds running.

How it is measured: both programs draw into one private Xvfb (1400×900×24, software rendering) whose
framebuffer is a file; "splash painted" = the first moment the splash's brand-orange logo pixels are on
the screen, so neither program nor the page is instrumented. kelvane serves its embedded copy of web/dist;
Chromium (\`--app\`, \`--disable-gpu\`, fresh \`--user-data-dir\`) gets the same files from a loopback
file server. A session bus is running, as on a desktop. Memory is read 3 s after the splash, over the whole
process tree (kelvane: ${k.processes}; Chromium: ${c.processes}); Xvfb is shared and counted for neither.
PSS divides shared pages among every process on the machine that maps them; "distinct resident" counts
each physical page the tree maps once, whoever else maps it. Starts whose splash did not show within 30 s
(left out of the medians): kelvane ${k.misses}, Chromium ${c.misses}.

| Measure (median) | kelvane | Chromium --app | ratio (goal) |
|---|---|---|---|
| start → splash painted | ${k.start_ms.toFixed(0)} ms | ${c.start_ms.toFixed(0)} ms | ${r(k.start_ms, c.start_ms)} (≤ 0.50) |
| start → window on screen | ${k.window_ms.toFixed(0)} ms | ${c.window_ms.toFixed(0)} ms | ${r(k.window_ms, c.window_ms)} |
| PSS after boot, all processes | ${k.pss_mb.toFixed(0)} MB | ${c.pss_mb.toFixed(0)} MB | ${r(k.pss_mb, c.pss_mb)} (≤ 0.50) |
| distinct resident after boot, all processes | ${k.distinct_mb.toFixed(0)} MB | ${c.distinct_mb.toFixed(0)} MB | ${r(k.distinct_mb, c.distinct_mb)} (≤ 0.50) |

In-process serving through the scheme handler (${v.assets} assets, ${mb(v.compressed_bytes)} MB Brotli → ${mb(v.raw_bytes)} MB):
${v.mb_per_s} MB/s decompressed, p50 ${v.p50_us} µs, p99 ${v.p99_us} µs per request.

Program size: ${mb(Number(process.env.SIZE))} MB stripped without the embedded assets (goal ≤ 2 MB);
${mb(Number(process.env.FULL))} MB as built with them.
<!-- host:end -->`;
const file = "docs/benchmarks.md";
let text = fs.readFileSync(file, "utf8");
const re = /<!-- host:begin -->[\s\S]*?<!-- host:end -->/;
text = re.test(text) ? text.replace(re, section) : text.trimEnd() + "\n\n" + section + "\n";
fs.writeFileSync(file, text);
console.log(section);
JS
