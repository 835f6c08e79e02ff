import { spawn, execFileSync, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createInterface } from 'node:readline'

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

export interface RunningServer {
  url: string // http://127.0.0.1:PORT
  apiUrl: string // url + '/api'
  db: string
  dir: string
  password: string // the demo users' password
  bin: string
  stop(): Promise<void>
}

export function serverBinary(): string {
  const candidates = [
    process.env.E2E_SERVER_BIN,
    join(repoRoot, 'build/bin/kelvane-server'),
    join(repoRoot, 'build-server/bin/kelvane-server'),
  ].filter((p): p is string => !!p)
  const found = candidates.find((p) => existsSync(p))
  if (!found) throw new Error(`kelvane-server not found (tried ${candidates.join(', ')}); run make build`)
  return found
}

export function webDist(): string {
  const dist = process.env.E2E_WEB_DIST ?? join(repoRoot, 'web/dist')
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no built client at ${dist}; run make build`)
  return dist
}

/** Starts a real server on a free loopback port with a fresh database and the demo seed. */
export async function startServer(extraArgs: string[] = []): Promise<RunningServer> {
  const bin = serverBinary()
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-e2e-'))
  const db = join(dir, 'kelvane.db')
  const password = 'Demo-e2e-Passw0rd!'
  const child: ChildProcess = spawn(
    bin,
    [
      '--listen',
      '127.0.0.1:0',
      '--db',
      db,
      '--web',
      webDist(),
      '--uploads',
      join(dir, 'uploads'),
      '--seed-demo',
      ...extraArgs,
    ],
    { env: { ...process.env, KELVANE_DEMO_PASSWORD: password }, stdio: ['ignore', 'pipe', 'pipe'] },
  )
  let stderr = ''
  child.stderr?.on('data', (d: Buffer) => {
    stderr += d.toString()
    if (stderr.length > 20_000) stderr = stderr.slice(-10_000)
  })

  const url = await new Promise<string>((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`kelvane-server did not start in 20 s:\n${stderr}`)), 20_000)
    const lines = createInterface({ input: child.stdout! })
    lines.on('line', (line) => {
      const m = /listening on (http:\/\/\S+)/.exec(line)
      if (m) {
        clearTimeout(timer)
        ok(m[1].replace(/\/$/, ''))
      }
    })
    child.once('exit', (code) => {
      clearTimeout(timer)
      fail(new Error(`kelvane-server exited with ${code} during start-up:\n${stderr}`))
    })
  })

  return {
    url,
    apiUrl: `${url}/api`,
    db,
    dir,
    password,
    bin,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((ok) => child.once('exit', ok))
        child.kill('SIGTERM')
        await Promise.race([exited, new Promise((ok) => setTimeout(ok, 3000))])
        if (child.exitCode === null) child.kill('SIGKILL')
      }
      rmSync(dir, { recursive: true, force: true })
    },
  }
}

export interface OutboxMail {
  to: string
  subject: string
  body: string
  [key: string]: unknown
}

/** Reads the server's mail outbox (newest last), optionally only the mail sent to one address. */
export function readOutbox(server: RunningServer, to?: string): OutboxMail[] {
  const args = ['outbox', '--db', server.db, ...(to ? ['--to', to] : [])]
  const out = execFileSync(server.bin, args, { encoding: 'utf8' })
  return out
    .split('\n')
    .filter((l) => l.trim())
    .map((l) => JSON.parse(l) as OutboxMail)
}
