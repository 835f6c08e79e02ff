// Attacks on sign-in, codes, e-mail checks and live channels, against a real
// server: parallel guessing, locking the owner out, telling accounts apart,
// addresses one entry point accepts and another refuses, and live events
// reaching people whose access has ended.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { startServer, signIn, demo } from './server_harness.mjs';
import {
  startServer as startLiveServer,
  api,
  connectPusher,
  jsonAuthorizer,
  signIn as liveSignIn,
  subscription,
  waitFor,
} from './live_server.mjs';

const emailTable = JSON.parse(readFileSync(new URL('../fixtures/email_addresses.json', import.meta.url), 'utf8')).cases;

// A call from a chosen loopback address (127.0.0.0/8 is all ours), so that
// tests can play several clients.
function callFrom(server, localAddress, method, path, { token, company, body } = {}) {
  return new Promise((ok, fail) => {
    const url = new URL(`${server.url}/api/${path}`);
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      {
        host: url.hostname,
        port: url.port,
        path: url.pathname,
        method,
        localAddress,
        agent: false,
        headers: {
          Accept: 'application/json',
          ...(data ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {}),
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
          ...(company ? { 'X-Company-Id': String(company) } : {}),
        },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => {
          let json = null;
          try {
            json = text ? JSON.parse(text) : null;
          } catch {
            json = text;
          }
          ok({ status: res.statusCode, body: json });
        });
      },
    );
    req.on('error', fail);
    if (data) req.write(data);
    req.end();
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

describe('sign-in limits', () => {
  let server;
  before(async () => (server = await startServer()));
  after(async () => server?.stop());

  test('40 parallel wrong passwords are heard at most 10 times; the owner still gets in from elsewhere', async () => {
    const stranger = '127.0.0.5';
    const wrong = { email: demo.owner, password: 'Wrong-password1' };
    const answers = await Promise.all(
      Array.from({ length: 40 }, () => callFrom(server, stranger, 'POST', 'auth/login', { body: wrong })),
    );
    const heard = answers.filter((a) => a.status === 422);
    assert.equal(heard.length, 10, JSON.stringify(answers.map((a) => a.status)));
    for (const a of heard) assert.deepEqual(a.body.errors.authentication, ['invalid-credentials']);
    assert.equal(answers.filter((a) => a.status === 429).length, 30);

    // The stranger's address stays locked, even with the right password.
    const right = { email: demo.owner, password: server.password };
    assert.equal((await callFrom(server, stranger, 'POST', 'auth/login', { body: right })).status, 429);
    // The owner, from an address that has not failed, signs in.
    const owner = await callFrom(server, '127.0.0.6', 'POST', 'auth/login', { body: right });
    assert.equal(owner.status, 200, JSON.stringify(owner.body));
    // A further address is heard once while the account is over its limit, then waits.
    assert.equal((await callFrom(server, '127.0.0.7', 'POST', 'auth/login', { body: wrong })).status, 422);
    assert.equal((await callFrom(server, '127.0.0.7', 'POST', 'auth/login', { body: right })).status, 429);
  });

  test('parallel wrong reset codes spend at most the five attempts of the request', async () => {
    const from = '127.0.0.8';
    assert.equal((await callFrom(server, from, 'POST', 'auth/password/request-reset', { body: { email: demo.manager } })).status, 200);
    const [mail] = server.outbox(demo.manager).filter((m) => m.kind === 'password-reset').slice(-1);
    const code = mail.data.code;
    const wrongCodes = Array.from({ length: 20 }, (_, i) => String((Number(code) + 1 + i) % 1000000).padStart(6, '0'));
    const answers = await Promise.all(
      wrongCodes.map((c) => callFrom(server, from, 'POST', 'auth/password/verify-code', { body: { email: demo.manager, code: c } })),
    );
    for (const a of answers) assert.deepEqual(a.body.errors?.code, ['invalid-verification-code'], JSON.stringify(a));
    assert.equal(server.sql(`SELECT attempts FROM password_resets ORDER BY id DESC LIMIT 1`), '5');
    // The request is spent: even the right code no longer works.
    const late = await callFrom(server, from, 'POST', 'auth/password/verify-code', { body: { email: demo.manager, code } });
    assert.deepEqual(late.body.errors?.code, ['expired-verification-code-please-try-again']);
  });
});

describe('unknown accounts look like known ones', () => {
  let server;
  before(async () => (server = await startServer()));
  after(async () => server?.stop());

  test('sign-in answers alike and spends the same hashing time', async () => {
    const known = { email: demo.worker, password: 'Wrong-password1' };
    const unknown = { email: 'nobody-here@example.pl', password: 'Wrong-password1' };
    const times = { known: [], unknown: [] };
    for (let i = 0; i < 5; i++) {
      for (const [name, body] of Object.entries({ known, unknown })) {
        const t = performance.now();
        const r = await callFrom(server, `127.0.1.${10 + i}`, 'POST', 'auth/login', { body });
        times[name].push(performance.now() - t);
        assert.equal(r.status, 422);
        assert.deepEqual(r.body, { message: r.body.message, errors: { authentication: ['invalid-credentials'] } });
      }
    }
    // Before, an unknown account answered in ~1 ms against ~70 ms: no hash was checked.
    assert.ok(median(times.unknown) > median(times.known) / 4, JSON.stringify(times));
  });

  test('verify-code and reset answer alike for unknown addresses, addresses without a request and wrong codes', async () => {
    assert.equal((await callFrom(server, '127.0.1.20', 'POST', 'auth/password/request-reset', { body: { email: demo.owner } })).status, 200);
    const addresses = ['nobody-here@example.pl', demo.manager /* no request */, demo.owner /* a request */];
    for (const path of ['auth/password/verify-code', 'auth/password/reset']) {
      for (const code of ['000000', 'AAAA-BBBB']) {
        const answers = [];
        for (const email of addresses) {
          const body = { email, code, password: 'Nowe-Haslo12', password_confirmation: 'Nowe-Haslo12' };
          const r = await callFrom(server, '127.0.1.21', 'POST', path, { body });
          answers.push({ status: r.status, body: r.body });
        }
        assert.equal(answers[0].status, 422, `${path} ${code}: ${JSON.stringify(answers[0])}`);
        assert.deepEqual(answers[0].body.errors, { code: ['invalid-verification-code'] });
        assert.deepEqual(answers[1], answers[0], `${path} ${code}`);
        assert.deepEqual(answers[2], answers[0], `${path} ${code}`);
      }
    }
  });
});

describe('one e-mail rule at every entry point', () => {
  let server;
  let owner;
  before(async () => {
    server = await startServer();
    owner = await signIn(server, demo.owner);
  });
  after(async () => server?.stop());

  const password = 'Nowe-Haslo12';
  // Each entry point: the request for an address, and whether the answer found the address well-formed.
  const entryPoints = () => [
    { name: 'sign-in', from: '127.0.2.1', method: 'POST', path: 'auth/login', body: (email) => ({ email, password }) },
    { name: 'sign-up address check', from: '127.0.2.2', method: 'POST', path: 'auth/check-email', body: (email) => ({ email }) },
    { name: 'sign-up', from: '127.0.2.3', method: 'POST', path: 'auth/register', body: (email) => ({ token: 'no-such-invitation', email, first_name: 'Jan', last_name: 'Kowalski', password, password_confirmation: password }) },
    { name: 'reset request', from: '127.0.2.4', method: 'POST', path: 'auth/password/request-reset', body: (email) => ({ email }) },
    { name: 'reset code check', from: '127.0.2.5', method: 'POST', path: 'auth/password/verify-code', body: (email) => ({ email, code: '000000' }) },
    { name: 'reset', from: '127.0.2.6', method: 'POST', path: 'auth/password/reset', body: (email) => ({ email, code: '000000', password, password_confirmation: password }) },
    { name: 'sign-in address change', from: '127.0.2.7', method: 'PUT', path: 'user/security/email', token: owner.api_token, body: (email) => ({ email, password: server.password }) },
    { name: 'backup address', from: '127.0.2.8', method: 'PUT', path: 'user/security/recovery/email', token: owner.api_token, body: (email) => ({ email, password: server.password }) },
    { name: 'customers', from: '127.0.2.9', method: 'POST', path: 'companies/customers', token: owner.api_token, company: owner.company_id, body: (email) => ({ is_company: 0, last_name: 'Nowak', email }) },
  ];

  test('every entry point accepts and refuses the same addresses', async () => {
    const disagreements = [];
    for (const entry of entryPoints()) {
      for (const c of emailTable) {
        const r = await callFrom(server, entry.from, entry.method, entry.path, { token: entry.token, company: entry.company, body: entry.body(c.email) });
        assert.notEqual(r.status, 429, `${entry.name} was throttled`);
        assert.ok(r.status < 500, `${entry.name} ${JSON.stringify(c.email)}: ${r.status}`);
        const refused = (r.body?.errors?.email ?? []).some((code) => /invalid-email-format|valid-email-address/.test(code));
        if (refused === c.valid) disagreements.push(`${entry.name}: ${JSON.stringify(c.email)} (${c.why}) ${r.status} ${JSON.stringify(r.body)}`);
      }
    }
    assert.deepEqual(disagreements, []);
  });
});

describe('live subscriptions end with access', () => {
  let server;
  let owner;
  const clients = [];
  const pusherFor = async (getToken) => {
    const p = connectPusher(server, jsonAuthorizer(server, getToken));
    clients.push(p);
    await waitFor(p.connection, 'connected');
    return p;
  };
  // Counts the company events a channel receives after a publish.
  const eventsAfterPublish = async (channel) => {
    let n = 0;
    const count = () => n++;
    channel.bind('.production.updated', count);
    const res = await api(server, 'POST', 'test-hooks/live/publish', { token: owner.token, companyId: owner.companyId, body: {} });
    assert.equal(res.status, 202);
    await new Promise((r) => setTimeout(r, 300));
    channel.unbind('.production.updated', count);
    return n;
  };

  before(async () => {
    server = await startLiveServer();
    owner = await liveSignIn(server, demo.owner);
  });
  after(async () => {
    for (const p of clients) p.disconnect();
    await server?.stop();
  });

  test('a suspended member stops receiving the company channel at once', async () => {
    const worker = await liveSignIn(server, demo.worker);
    const p = await pusherFor(() => worker.token);
    const name = `private-company.${owner.companyId}.production`;
    const channel = p.subscribe(name);
    assert.deepEqual(await subscription(channel), { ok: true });
    assert.equal(await eventsAfterPublish(channel), 1);

    const ended = waitFor(channel, 'pusher:subscription_error');
    const res = await api(server, 'PATCH', `companies/members/${worker.user.id}/access`, {
      token: owner.token,
      companyId: owner.companyId,
      body: { is_suspended: true },
    });
    assert.equal(res.status, 200, JSON.stringify(res.body));
    assert.equal(res.body.is_suspended, true);
    assert.equal((await ended).status, 403);
    assert.equal(await eventsAfterPublish(channel), 0);
    // The authoriser refuses a new subscription too; their own user channel stays.
    p.unsubscribe(name);
    const again = await subscription(p.subscribe(name));
    assert.equal(again.ok, false);
    assert.deepEqual(await subscription(p.subscribe(`private-user.${worker.user.id}.messages`)), { ok: true });

    const restored = await api(server, 'PATCH', `companies/members/${worker.user.id}/access`, {
      token: owner.token,
      companyId: owner.companyId,
      body: { is_suspended: false },
    });
    assert.equal(restored.body.is_suspended, false);
  });

  test('signing out, closing a session and a password change end its subscriptions', async () => {
    const manager = await liveSignIn(server, demo.manager);
    const p = await pusherFor(() => manager.token);
    const company = p.subscribe(`private-company.${manager.companyId}.production`);
    const own = p.subscribe(`private-user.${manager.user.id}.messages`);
    // Both answers are awaited together: the second may come while the first is awaited.
    assert.deepEqual(await Promise.all([subscription(company), subscription(own)]), [{ ok: true }, { ok: true }]);
    const companyEnded = waitFor(company, 'pusher:subscription_error');
    const ownEnded = waitFor(own, 'pusher:subscription_error');
    assert.equal((await api(server, 'POST', 'auth/logout', { token: manager.token })).status, 200);
    assert.equal((await companyEnded).status, 401);
    assert.equal((await ownEnded).status, 401);
    assert.equal(await eventsAfterPublish(company), 0);

    // Sessions closed from another device, or by a password change there (last: it changes the password).
    for (const close of [
      (keep) => api(server, 'DELETE', 'user/sessions', { token: keep.token }),
      (keep) =>
        api(server, 'PUT', 'user/security/password', {
          token: keep.token,
          body: { current_password: server.password, password: 'Inne-Haslo-2026', password_confirmation: 'Inne-Haslo-2026' },
        }),
    ]) {
      const gone = await liveSignIn(server, demo.manager);
      const keep = await liveSignIn(server, demo.manager);
      const q = await pusherFor(() => gone.token);
      const ch = q.subscribe(`private-company.${gone.companyId}.production`);
      assert.deepEqual(await subscription(ch), { ok: true });
      const ended = waitFor(ch, 'pusher:subscription_error');
      await close(keep, gone);
      assert.equal((await ended).status, 401);
      assert.equal(await eventsAfterPublish(ch), 0);
    }
  });
});
