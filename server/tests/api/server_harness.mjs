// A real kelvane-server on a free loopback port with a fresh database, plus
// helpers to call it and read its mail outbox. Shared by the core API tests.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { randomBytes } from 'node:crypto';

export const serverBin = () => process.env.KELVANE_SERVER_BIN ?? resolve('build/bin/kelvane-server');

export async function startServer({ args = [], env = {}, dir, seed = true } = {}) {
  dir ??= mkdtempSync(join(tmpdir(), 'kelvane-api-'));
  const db = join(dir, 'db.sqlite');
  const password = env.KELVANE_DEMO_PASSWORD ?? `Demo-${randomBytes(6).toString('hex')}A1`;
  const child = spawn(serverBin(), ['--listen', '127.0.0.1:0', '--db', db, ...(seed ? ['--seed-demo'] : []), ...args], {
    env: { ...process.env, KELVANE_DEMO_PASSWORD: password, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const url = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`server did not start: ${stderr}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/kelvane-server listening on (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`server exited with ${code}: ${stderr}`));
    });
  });
  const server = {
    url,
    dir,
    db,
    password,
    child,
    stderr: () => stderr,
    async stop({ keep = false } = {}) {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      if (!keep) rmSync(dir, { recursive: true, force: true });
    },
    call: (method, path, opts) => call(server, method, path, opts),
    outbox: (to) => outbox(db, to),
    sql: (statement) => execFileSync('sqlite3', [db, statement], { encoding: 'utf8' }).trim(),
  };
  return server;
}

// The one way tests call the API. `company` (or `companyId`) sets X-Company-Id.
export async function call(server, method, path, { token, company, companyId, body, headers = {} } = {}) {
  company ??= companyId;
  const res = await fetch(`${server.url}/api/${path}`, {
    method,
    headers: {
      Accept: 'application/json',
      ...(body !== undefined && typeof body !== 'string' ? { 'Content-Type': 'application/json' } : {}),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(company ? { 'X-Company-Id': String(company) } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    json = text;
  }
  return { status: res.status, body: json, headers: res.headers };
}

export function outbox(db, to) {
  const out = execFileSync(serverBin(), ['outbox', '--db', db, ...(to ? ['--to', to] : [])], { encoding: 'utf8' });
  return out
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}

// The sign-in answer, plus `token` and `companyId` for call(…, { token, companyId }).
export async function signIn(server, email, password = server.password) {
  const r = await call(server, 'POST', 'auth/login', { body: { email, password } });
  if (r.status !== 200) throw new Error(`sign-in of ${email} failed: ${r.status} ${JSON.stringify(r.body)}`);
  return { ...r.body, token: r.body.api_token, companyId: r.body.company_id };
}

export const demo = {
  owner: 'owner@demo.kelvane.test',
  manager: 'manager@demo.kelvane.test',
  worker: 'worker@demo.kelvane.test',
};
