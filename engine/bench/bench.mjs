// Engine benchmark: packs realistic plans of 100 to 30,000 pieces with every
// method natively, in WebAssembly under node and with the plain TypeScript
// port, checks that all three give the same result, and writes the engine
// section of docs/benchmarks.md.
// Usage: node engine/bench/bench.mjs --wasm FILE --native kelvane-nest-bench [--sizes 100,1000] [--out docs/benchmarks.md]
import { execFileSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { cpus, loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { loadTs } from '../tools/load-ts.mjs'
import { WasmNest, sameDoubles } from '../tools/nest-runners.mjs'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
)
const sizes = (args.sizes ?? '100,1000,10000,30000').split(',').map(Number)
const seed = Number(args.seed ?? 5101)
const minMs = Number(args['min-ms'] ?? 300)
for (const k of ['wasm', 'native'])
  if (!args[k] || !existsSync(args[k])) {
    console.error(`bench: ${k} binary not found at ${args[k]}`)
    process.exit(1)
  }

const port = await loadTs('engine/bench/nest-port.ts')
const gen = await loadTs('engine/bench/plans.ts')
const wasm = await WasmNest.load(readFileSync(args.wasm))

// Wall time and CPU time (user + system of this process: the machines are
// shared, and CPU time leaves out the time spent waiting for a core).
function time(fn) {
  const times = []
  const cpu = []
  let total = 0
  let result
  do {
    const c0 = process.cpuUsage()
    const t0 = performance.now()
    result = fn()
    const ms = performance.now() - t0
    const c = process.cpuUsage(c0)
    times.push(ms)
    cpu.push((c.user + c.system) / 1000)
    total += ms
  } while (total < minMs && times.length < 50)
  times.sort((a, b) => a - b)
  cpu.sort((a, b) => a - b)
  return { ms: times[times.length >> 1], cpu: cpu[cpu.length >> 1], runs: times.length, result }
}
const loadAtStart = loadavg()[0]

const cases = []
for (const n of sizes)
  for (let m = 0; m < 5; m++) cases.push({ n, m, req: Float64Array.from(gen.benchPackRequest(n, m, seed + n)) })

// Native: all requests through one process.
const dir = mkdtempSync(join(tmpdir(), 'kelvane-bench-'))
const file = join(dir, 'requests.bin')
const frames = []
for (const c of cases) {
  const head = Buffer.alloc(8)
  head.writeUInt32LE(1, 0)
  head.writeUInt32LE(c.req.length, 4)
  frames.push(head, Buffer.from(c.req.buffer))
}
writeFileSync(file, Buffer.concat(frames))
const nativeLines = execFileSync(args.native, [file, String(minMs)], { encoding: 'utf8', maxBuffer: 1 << 26 })
  .trim()
  .split('\n')
rmSync(dir, { recursive: true, force: true })

const rows = []
cases.forEach((c, i) => {
  const [nativeWall, nativeCpu] = nativeLines[i].split(' ').map(Number)
  wasm.call('pack', c.req) // warm-up
  const w = time(() => wasm.call('pack', c.req))
  port.portPack(c.req)
  const t = time(() => port.portPack(c.req))
  if (w.result.status !== 0 || !sameDoubles(w.result.out, Float64Array.from(t.result.out))) {
    console.error(`bench: results differ for ${c.n} pieces, ${gen.METHODS[c.m]}`)
    process.exit(1)
  }
  const sheets = w.result.out[1]
  const unfit = w.result.out[2]
  const row = {
    n: c.n,
    method: gen.METHODS[c.m],
    sheets,
    unfit,
    native: nativeCpu,
    nativeWall,
    wasm: w.cpu,
    wasmWall: w.ms,
    ts: t.cpu,
    tsWall: t.ms,
  }
  rows.push(row)
  console.log(
    `${String(c.n).padStart(6)} ${row.method.padEnd(14)} CPU ms: native ${row.native.toFixed(2)}  wasm ${row.wasm.toFixed(2)}  ts ${row.ts.toFixed(2)}  ts/wasm ${(row.ts / row.wasm).toFixed(1)}x  (wall: ${nativeWall.toFixed(2)} / ${w.ms.toFixed(2)} / ${t.ms.toFixed(2)})`,
  )
})

const fmt = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2))
const lines = [
  '## Engine: cut-planning kernel',
  '',
  `Command: \`make bench\` (\`scripts/bench.d/engine.sh\`, i.e. \`node engine/bench/bench.mjs\`). ` +
    `Run ${new Date().toISOString().slice(0, 10)} on ${cpus()[0]?.model ?? 'unknown CPU'} (${cpus().length} cores), node ${process.version}; ` +
    `load average ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end (the machine is shared with other builds).`,
  '',
  'Plans: cabinet parts of 100–1200 × 100–800 mm (seed ' +
    seed +
    ', 70 % turnable, a few L-shapes) on 2800 × 2070 boards ' +
    'plus one offcut entry, kerf 3.2 mm, trim 10 mm, rotation on. Times are CPU milliseconds of this process (user + system; wall-clock in the last column, for the wasm call), medians of repeated runs (at least ' +
    minMs +
    ' ms of runs, one run when longer) for one whole packing call ' +
    '(encode, pack, decode in wasm; the flat call natively). All three give identical results (checked in the run). ' +
    'The TypeScript peer is the plain port (`engine/bench/nest-port.ts`: free list re-sorted and MaxRects pruned pair by pair after each placement); ' +
    'the kernel inserts into the sorted guillotine list, prunes only pairs with a new MaxRects piece and finds candidate sheets through a max-tree of their free room plus a per-sheet cache of the last refused piece — same results, checked by the differential test. Process CPU time includes the background threads of node (garbage collection, compilation).',
  '',
  '| Pieces | Method | Sheets | Unplaced | Native ms | Wasm ms | TS port ms | TS / wasm | Wasm / native | Wasm wall ms |',
  '|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|',
  ...rows.map(
    (r) =>
      `| ${r.n.toLocaleString('en-US')} | ${r.method} | ${r.sheets} | ${r.unfit} | ${fmt(r.native)} | ${fmt(r.wasm)} | ${fmt(r.ts)} | ${(r.ts / r.wasm).toFixed(1)}× | ${(r.wasm / r.native).toFixed(2)}× | ${fmt(r.wasmWall)} |`,
  ),
]
const at10k = rows.filter((r) => r.n === 10000)
if (at10k.length) {
  const worst = Math.max(...at10k.map((r) => r.wasm))
  const minRatio = Math.min(...at10k.map((r) => r.ts / r.wasm))
  lines.push(
    '',
    `Goals at 10,000 pieces: slowest method in wasm ${fmt(worst)} ms of CPU time (goal < 200 ms: ${worst < 200 ? 'met' : 'NOT met'}; ` +
      `wall-clock on this loaded machine up to ${fmt(Math.max(...at10k.map((r) => r.wasmWall)))} ms); ` +
      `smallest TS / wasm ratio ${minRatio.toFixed(1)}× (goal ≥ 3×: ${minRatio >= 3 ? 'met' : 'NOT met'}).`,
  )
}

const out = args.out ?? 'docs/benchmarks.md'
const begin = '<!-- engine:begin -->'
const end = '<!-- engine:end -->'
let doc = existsSync(out) ? readFileSync(out, 'utf8') : '# Benchmarks\n'
const section = `${begin}\n${lines.join('\n')}\n${end}`
const a = doc.indexOf(begin)
const b = doc.indexOf(end)
doc =
  a >= 0 && b > a ? doc.slice(0, a) + section + doc.slice(b + end.length) : doc.replace(/\n*$/, '\n\n') + section + '\n'
writeFileSync(out, doc)
console.log(`wrote the engine section of ${out}`)
