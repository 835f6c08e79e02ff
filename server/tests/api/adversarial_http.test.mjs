// The HTTP layer as an attacker meets it: raw requests that a browser would never
// send, against a real server serving a small web root of its own.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import http from 'node:http'
import net from 'node:net'
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { brotliCompressSync, brotliDecompressSync, gzipSync, gunzipSync } from 'node:zlib'
import { startServer, signIn, demo, serverBin } from './server_harness.mjs'

const INDEX = '<!doctype html><title>adversarial web root</title>'
const SCRIPT = `console.log(${JSON.stringify('x'.repeat(4000))});`
const SECRET = `pusher-secret-${process.pid}-${Date.now()}`

let server
let web

before(async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-adversarial-'))
  web = join(dir, 'web')
  mkdirSync(join(web, 'assets'), { recursive: true })
  writeFileSync(join(web, 'index.html'), INDEX)
  writeFileSync(join(web, 'assets/index-Ab3_x-9Z.js'), SCRIPT)
  writeFileSync(join(web, 'assets/index-Ab3_x-9Z.js.br'), brotliCompressSync(SCRIPT))
  writeFileSync(join(web, 'assets/index-Ab3_x-9Z.js.gz'), gzipSync(SCRIPT))
  // Links that lead out of the web root, to the system and to the database.
  symlinkSync('/etc', join(web, 'etc-link'))
  symlinkSync('/etc/passwd', join(web, 'passwd-link'))
  symlinkSync(join(dir, 'db.sqlite'), join(web, 'db-link'))
  server = await startServer({ dir, args: ['--web', web], env: { KELVANE_PUSHER_SECRET: SECRET } })
})

after(() => server?.stop())

// A raw request over its own socket: nothing normalises the path or the headers.
function raw(text, { port = new URL(server.url).port, timeout = 5000 } = {}) {
  return new Promise((ok, fail) => {
    const socket = net.connect(Number(port), '127.0.0.1')
    const chunks = []
    socket.setTimeout(timeout, () => {
      socket.destroy()
      fail(new Error(`no answer to ${JSON.stringify(text.slice(0, 60))}`))
    })
    socket.on('data', (d) => chunks.push(d))
    socket.on('error', () => {})
    socket.on('close', () => ok(Buffer.concat(chunks)))
    socket.end(text)
  })
}

function get(path, headers = {}, method = 'GET') {
  const { port } = new URL(server.url)
  return new Promise((ok, fail) => {
    const req = http.request({ host: '127.0.0.1', port, path, method, headers: { Connection: 'close', ...headers } })
    req.on('response', (res) => {
      const chunks = []
      res.on('data', (d) => chunks.push(d))
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }))
    })
    req.on('error', fail)
    req.end()
  })
}

test('static paths never leave the web root nor reach the database', async () => {
  const db = server.db
  const enc = (p) => p.split('/').map(encodeURIComponent).join('%2F')
  const paths = [
    '//etc/passwd',
    '/%2Fetc%2Fpasswd',
    '///proc/self/environ',
    '/proc/self/environ',
    `/${db}`,
    `//${db}`,
    `/${enc(db)}`,
    `/${db}-wal`,
    '/../../../../etc/passwd',
    '/assets/../../../../../etc/passwd',
    '/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd',
    '/..%2F..%2F..%2F..%2Fetc%2Fpasswd',
    '/assets/..%5C..%5C..%5Cetc%5Cpasswd',
    '/etc-link/passwd',
    '/passwd-link',
    '/db-link',
    '/./db-link',
    '/index.html%00/../../etc/passwd',
  ]
  for (const path of paths) {
    const r = await get(path)
    const text = r.body.toString('latin1')
    assert.ok([200, 404].includes(r.status), `${path}: ${r.status}`)
    if (r.status === 200) assert.equal(text, INDEX, `${path} served something else than the client`)
    for (const leak of ['root:', 'SQLite format 3', SECRET, server.password])
      assert.ok(!text.includes(leak), `${path} leaked ${leak}`)
  }
})

test('secrets given in the environment are gone from the running server', () => {
  const environ = readFileSync(`/proc/${server.child.pid}/environ`, 'latin1')
  assert.ok(!environ.includes(SECRET), 'the live-event secret is still in the environment')
  assert.ok(!environ.includes(server.password), 'the demo password is still in the environment')
})

test('the secrets can come from files', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-secret-files-'))
  writeFileSync(join(dir, 'secret'), 'file-secret\n', { mode: 0o600 })
  writeFileSync(join(dir, 'password'), 'File-Password-1\n', { mode: 0o600 })
  const other = await startServer({
    dir,
    args: ['--pusher-secret-file', join(dir, 'secret'), '--demo-password-file', join(dir, 'password')],
    env: { KELVANE_DEMO_PASSWORD: '' },
  })
  try {
    const r = await other.call('POST', 'auth/login', { body: { email: demo.owner, password: 'File-Password-1' } })
    assert.equal(r.status, 200)
  } finally {
    await other.stop()
  }
})

test('request bodies nested deeper than 64 levels are refused before any handler sees them', async () => {
  const owner = await signIn(server, demo.owner)
  const auth = { token: owner.api_token, company: owner.company_id }
  const list = await server.call('GET', 'companies/customers', auth)
  const id = list.body.results[0].id
  const nested = (n) => '['.repeat(n) + ']'.repeat(n)
  const deep = await server.call('PUT', `companies/customers/${id}/notes/update`, {
    ...auth,
    body: `{"notes":${nested(150000)}}`,
    headers: { 'Content-Type': 'application/json' },
  })
  assert.equal(deep.status, 422)
  assert.equal(deep.body.message, 'invalid-body')
  // Brackets inside strings are text, and 64 levels are still read as usual.
  const text = await server.call('PUT', `companies/customers/${id}/notes/update`, {
    ...auth,
    body: { notes: '['.repeat(100000) },
  })
  assert.notEqual(text.body.message, 'invalid-body')
  const limit = await server.call('POST', 'auth/login', {
    body: `{"email":${nested(63)},"password":"x"}`,
    headers: { 'Content-Type': 'application/json' },
  })
  assert.notEqual(limit.body.message, 'invalid-body')
  const over = await server.call('POST', 'auth/login', {
    body: `{"email":${nested(64)},"password":"x"}`,
    headers: { 'Content-Type': 'application/json' },
  })
  assert.equal(over.body.message, 'invalid-body')
  assert.equal((await server.call('GET', '')).status, 200, 'the server is still up')
})

test('malformed requests get a 400 (or 431) before the connection closes', async () => {
  const cases = [
    ['GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nHost: x\r\n: empty-name\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nHo st: x\r\n\r\n', 400],
    ['GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 12abc\r\n\r\n', 400],
    ['GET / HTTP/9.7\r\nHost: x\r\n\r\n', 400],
    ['GET /\r\n\r\n', 400],
    [`GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(20000)}\r\n\r\n`, 431],
  ]
  for (const [request, status] of cases) {
    const answer = (await raw(request)).toString('latin1')
    assert.match(answer, new RegExp(`^HTTP/1\\.1 ${status} `), JSON.stringify(request.slice(0, 50)))
  }
})

test('HEAD answers carry the length of the matching GET', async () => {
  for (const [path, headers] of [
    ['/api', {}],
    ['/', {}],
    ['/orders/12', {}],
    ['/assets/index-Ab3_x-9Z.js', {}],
    ['/assets/index-Ab3_x-9Z.js', { 'Accept-Encoding': 'br' }],
  ]) {
    const g = await get(path, headers)
    const h = await get(path, headers, 'HEAD')
    assert.equal(h.status, g.status, path)
    assert.ok(g.body.length > 0, path)
    assert.equal(Number(h.headers['content-length']), g.body.length, `${path} ${JSON.stringify(headers)}`)
    assert.equal(h.body.length, 0)
  }
})

test('the API answers unknown methods and paths with 405 and 404, never 200', async () => {
  for (const [method, path, status] of [
    ['POST', '/api', 405],
    ['DELETE', '/api/', 405],
    ['PUT', '/api', 405],
    ['FOO', '/api', 405],
    ['GET', '/api/no/such/route', 404],
    ['PATCH', '/api/auth/login', 405],
    ['FOO', '/api/auth/login', 405],
  ]) {
    const r = await get(path, {}, method)
    assert.equal(r.status, status, `${method} ${path}`)
  }
})

test('static files: pre-compressed variants, Vary and cache rules', async () => {
  const asset = '/assets/index-Ab3_x-9Z.js'
  const br = await get(asset, { 'Accept-Encoding': 'gzip, deflate, br' })
  assert.equal(br.headers['content-encoding'], 'br')
  assert.equal(brotliDecompressSync(br.body).toString(), SCRIPT)
  assert.match(br.headers['content-type'], /^text\/javascript/)
  assert.equal(br.headers['vary'], 'Accept-Encoding')
  assert.equal(br.headers['cache-control'], 'public, max-age=31536000, immutable')
  const gz = await get(asset, { 'Accept-Encoding': 'gzip, br;q=0' })
  assert.equal(gz.headers['content-encoding'], 'gzip')
  assert.equal(gunzipSync(gz.body).toString(), SCRIPT)
  const plain = await get(asset, { 'Accept-Encoding': 'identity' })
  assert.equal(plain.headers['content-encoding'], undefined)
  assert.equal(plain.body.toString(), SCRIPT)
  for (const path of ['/', '/index.html', '/orders/12/edit', '/assets/missing-Ab3_x-9Z.js']) {
    const r = await get(path)
    assert.equal(r.body.toString(), INDEX, path)
    assert.equal(r.headers['cache-control'], 'no-cache', path)
  }
})

test('upload answers do not take their address from the Host header', async () => {
  const owner = await signIn(server, demo.owner)
  const boundary = 'kelvane-boundary'
  const body =
    `--${boundary}\r\nContent-Disposition: form-data; name="uuid"\r\n\r\n0f8fad5b-d9cb-469f-a165-70867728950e\r\n` +
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.txt"\r\nContent-Type: text/plain\r\n\r\nhello\r\n` +
    `--${boundary}--\r\n`
  const { port } = new URL(server.url)
  const answer = await new Promise((ok, fail) => {
    const req = http.request({
      host: '127.0.0.1',
      port,
      path: '/api/uploads',
      method: 'POST',
      headers: {
        Host: 'attacker.example',
        Authorization: `Bearer ${owner.api_token}`,
        'Content-Type': `multipart/form-data; boundary=${boundary}`,
        'Content-Length': Buffer.byteLength(body),
      },
    })
    req.on('response', (res) => {
      let text = ''
      res.on('data', (d) => (text += d))
      res.on('end', () => ok({ status: res.statusCode, body: JSON.parse(text) }))
    })
    req.on('error', fail)
    req.end(body)
  })
  assert.equal(answer.status, 201)
  assert.ok(answer.body.preview_url.startsWith(`${server.url}/api/uploads/tmp/`), answer.body.preview_url)
  const fetched = await fetch(answer.body.preview_url)
  assert.equal(await fetched.text(), 'hello')
})

// Opens `count` connections that send half a request line and then nothing.
async function halfOpen(port, count) {
  const sockets = []
  for (let i = 0; i < count; i++) {
    const s = net.connect(Number(port), '127.0.0.1')
    s.on('error', () => {})
    s.write('GET / HTTP/1.1\r\nHost: x\r\n')
    sockets.push(s)
  }
  await Promise.all(sockets.map((s) => new Promise((r) => (s.connecting ? s.once('connect', r) : r()))))
  return sockets
}

test('one client address cannot hold more connections than its cap', async () => {
  const other = await startServer({ args: ['--max-connections-per-address', '8'], seed: false })
  const { port } = new URL(other.url)
  const held = await halfOpen(port, 8)
  try {
    const refused = (await raw('GET /api HTTP/1.1\r\nHost: x\r\n\r\n', { port })).toString('latin1')
    assert.match(refused, /^HTTP\/1\.1 503 /)
    held.pop().destroy()
    await new Promise((r) => setTimeout(r, 200))
    const served = (await raw('GET /api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', { port })).toString('latin1')
    assert.match(served, /^HTTP\/1\.1 200 /)
  } finally {
    held.forEach((s) => s.destroy())
    await other.stop()
  }
})

test('connections that never finish their request are closed after the header time-out', async () => {
  const other = await startServer({ args: ['--header-timeout', '1'], seed: false })
  const { port } = new URL(other.url)
  try {
    const [socket] = await halfOpen(port, 1)
    const closed = await new Promise((r) => {
      const timer = setTimeout(() => r(false), 5000)
      socket.on('close', () => {
        clearTimeout(timer)
        r(true)
      })
    })
    assert.ok(closed, 'the half-open connection is still open')
  } finally {
    await other.stop()
  }
})

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ')
  return (Number(fields[11]) + Number(fields[12])) / 100 // utime + stime, in clock ticks
}

test('out of descriptors, the server waits instead of spinning and recovers', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-emfile-'))
  const child = spawn(
    'bash',
    [
      '-c',
      'ulimit -n 64 && exec "$0" "$@"',
      serverBin(),
      '--listen',
      '127.0.0.1:0',
      '--db',
      join(dir, 'db.sqlite'),
      '--threads',
      '2',
      '--max-connections-per-address',
      '0',
      '--header-timeout',
      '3',
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  )
  const sockets = []
  try {
    const url = await new Promise((ok, fail) => {
      let out = ''
      child.stdout.on('data', (d) => {
        out += d
        const m = out.match(/listening on (http:\/\/\S+)/)
        if (m) ok(m[1])
      })
      child.on('exit', (code) => fail(new Error(`server exited with ${code}`)))
    })
    const { port } = new URL(url)
    sockets.push(...(await halfOpen(port, 80)))
    await new Promise((r) => setTimeout(r, 300))
    const start = cpuSeconds(child.pid)
    await new Promise((r) => setTimeout(r, 2000))
    const used = cpuSeconds(child.pid) - start
    assert.ok(used < 0.5, `the server used ${used} s of CPU in 2 s while out of descriptors`)
    // The held connections time out, and the server answers again although they stay open.
    const answer = (
      await raw('GET /api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n', { port, timeout: 15000 })
    ).toString('latin1')
    assert.match(answer, /^HTTP\/1\.1 200 /)
  } finally {
    sockets.forEach((s) => s.destroy())
    child.kill('SIGTERM')
    await new Promise((r) => (child.exitCode !== null || child.signalCode ? r() : child.once('exit', r)))
    rmSync(dir, { recursive: true, force: true })
  }
})
