// Shared by the browser benchmarks: the real server on a free port with the built client,
// and the statistics they report.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

/** Starts kelvane-server on a fresh database; `demo` seeds the demo workshop with that password. */
export async function startBenchServer({ demoPassword } = {}) {
  const bin = [process.env.KELVANE_SERVER_BIN, 'build/bin/kelvane-server'].find((p) => p && existsSync(p))
  if (!bin) throw new Error('no kelvane-server binary; run make build')
  if (!existsSync('web/dist/index.html')) throw new Error('no web/dist; run npm run build:web')
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-bench-'))
  const args = ['--listen', '127.0.0.1:0', '--db', join(dir, 'k.db'), '--web', 'web/dist']
  if (demoPassword) args.push('--seed-demo')
  const server = spawn(bin, args, {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...(demoPassword ? { KELVANE_DEMO_PASSWORD: demoPassword } : {}) },
  })
  const url = await new Promise((ok, fail) => {
    createInterface({ input: server.stdout }).on('line', (l) => {
      const m = /listening on (http:\/\/\S+)/.exec(l)
      if (m) ok(m[1])
    })
    server.once('exit', (c) => fail(new Error(`server exited ${c}`)))
  })
  return {
    url,
    stop() {
      server.kill()
      rmSync(dir, { recursive: true, force: true })
    },
  }
}

export const median = (xs) => {
  if (!xs.length) return NaN
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

export const percentile = (xs, p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))]

/** Replaces (or appends) the `<!-- name:begin -->…<!-- name:end -->` section of docs/benchmarks.md. */
export function writeSection(name, section) {
  const doc = readFileSync('docs/benchmarks.md', 'utf8')
  const re = new RegExp(`<!-- ${name}:begin -->[\\s\\S]*<!-- ${name}:end -->`)
  writeFileSync('docs/benchmarks.md', re.test(doc) ? doc.replace(re, section) : `${doc.trimEnd()}\n\n${section}\n`)
}
