// Differential check of the cut-planning kernel on thousands of seeded random
// plans (every method, with and without turning, plus refused inputs):
//   - the WebAssembly module and the native build give the same bytes;
//   - the plain TypeScript port (engine/bench/nest-port.ts) gives the same
//     placements, cut records and figures, compared as raw doubles.
// Usage: node engine/tests/differential.mjs --wasm FILE --native kelvane-nest-flat [--plans N] [--seed S]
import { existsSync, readFileSync } from 'node:fs'
import { loadTs } from '../tools/load-ts.mjs'
import { NativeNest, WasmNest, sameDoubles } from '../tools/nest-runners.mjs'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith('--') ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
)
const plans = Number(args.plans ?? 3000)
const seed = Number(args.seed ?? 20240611)
for (const [k, what] of [
  ['wasm', 'the WebAssembly module'],
  ['native', 'kelvane-nest-flat'],
]) {
  if (!args[k] || !existsSync(args[k])) {
    console.error(`FAIL: ${what} not found at ${args[k]} (build the engine first)`)
    process.exit(1)
  }
}

const port = await loadTs('engine/bench/nest-port.ts')
const gen = await loadTs('engine/bench/plans.ts')
const wasm = await WasmNest.load(readFileSync(args.wasm))
const native = new NativeNest(args.native)

let failures = 0
const report = (what, detail) => {
  failures++
  if (failures <= 10) console.error(`MISMATCH ${what}: ${detail}`)
}

function firstDiff(a, b) {
  const n = Math.max(a.length, b.length)
  for (let i = 0; i < n; i++)
    if (!Object.is(a[i], b[i])) return `index ${i}: ${a[i]} vs ${b[i]} (lengths ${a.length}, ${b.length})`
  return 'none'
}

async function check(kind, req, tag) {
  const flat = Float64Array.from(req)
  const w = wasm.call(kind, flat)
  const n = await native.call(kind, flat)
  const p = kind === 'pack' ? port.portPack(flat) : port.portFinalize(flat)
  if (w.status !== n.status || !sameDoubles(w.out, n.out))
    report(`${tag} ${kind} wasm/native`, `status ${w.status}/${n.status}; ${firstDiff(w.out, n.out)}`)
  if (w.status !== p.status || !sameDoubles(w.out, Float64Array.from(p.out)))
    report(`${tag} ${kind} wasm/port`, `status ${w.status}/${p.status}; ${firstDiff(w.out, p.out)}`)
  return w
}

const r = gen.rng(seed)
let packed = 0
let refused = 0
let placedPieces = 0
for (let i = 0; i < plans; i++) {
  const method = i % 5
  const rot = Math.floor(i / 5) % 2 === 0
  const req = gen.randomPackRequest(r, method, rot)
  const tag = `plan ${i} (${gen.METHODS[method]}, rot ${rot})`
  const res = await check('pack', req, tag)
  if (res.status === 0) {
    packed++
    placedPieces += res.out.length
    await check('finalize', gen.finalizeRequestFor(r, req, res.out), tag)
  }
  if (i % 10 === 0) {
    const bad = await check('pack', gen.spoil(r, req), `${tag} spoiled`)
    if (bad.status !== 0) refused++
  }
}
// Realistic plans with hundreds of opened sheets, where the sheet index matters.
for (let m = 0; m < 5; m++) await check('pack', gen.benchPackRequest(2000, m, seed + m), `bench-2000 ${gen.METHODS[m]}`)
native.close()

if (failures) {
  console.error(`FAIL: ${failures} mismatches`)
  process.exit(1)
}
if (packed < plans * 0.9 || refused === 0) {
  console.error(`FAIL: too few plans exercised (${packed} packed, ${refused} refused)`)
  process.exit(1)
}
console.log(
  `ok: ${plans} plans (${packed} packed, ${refused} spoiled ones refused alike): wasm = native = TypeScript port`,
)
