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
for b in kelvane kelvane-pack-assets kelvane_host_bench; do
  [[ -x $bin/$b ]] || { echo "host bench: $bin/$b is missing (build first)" >&2; exit 1; }
done
[[ -f $DIST/index.html ]] || { echo "host bench: $DIST/index.html is missing (build the web client)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
start=$(xvfb-run -a -s "-screen 0 1400x900x24" node host/bench/startup.mjs "$bin/kelvane" "$bin/kelvane-pack-assets" "$DIST" "$RUNS")
serve=$("$bin/kelvane_host_bench" --rounds 20)
cp "$bin/kelvane" "$tmp/kelvane"
objcopy --remove-section .rodata.kelvane_assets "$tmp/kelvane" "$tmp/kelvane-noassets"
strip -o "$tmp/kelvane-stripped" "$tmp/kelvane-noassets"
size_noassets=$(stat -c %s "$tmp/kelvane-stripped")
size_full=$(stat -c %s "$bin/kelvane")
load=$(cut -d' ' -f1-3 /proc/loadavg)

START="$start" SERVE="$serve" SIZE="$size_noassets" FULL="$size_full" RUNS="$RUNS" LOAD="$load" node - <<'JS'
const fs = require("fs");
const s = JSON.parse(process.env.START), v = JSON.parse(process.env.SERVE);
const k = s.kelvane, c = s.chromium;
const r = (a, b) => (a / b).toFixed(2);
const mb = (x) => (x / 1048576).toFixed(2);
const section = `<!-- host:begin -->
## Desktop host

Command: \`make bench\` (this part: \`bash scripts/bench.d/host.sh\`, ${process.env.RUNS} cold starts each, fresh profile per start,
Xvfb, software rendering). Load average during the run: ${process.env.LOAD} (shared 2-core machine).
"Splash painted" = the second animation frame after the document starts (a probe added to the same
copy of web/dist for both programs); Chromium opens it with \`--app\` from a loopback file server.

| Measure | kelvane | Chromium --app | ratio (goal) |
|---|---|---|---|
| start → splash painted, median | ${k.start_ms.toFixed(0)} ms | ${c.start_ms.toFixed(0)} ms | ${r(k.start_ms, c.start_ms)} (≤ 0.50) |
| PSS after boot, all processes, median | ${k.pss_mb.toFixed(0)} MB | ${c.pss_mb.toFixed(0)} MB | ${r(k.pss_mb, c.pss_mb)} (≤ 0.50) |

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
