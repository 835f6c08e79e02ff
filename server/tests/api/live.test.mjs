// Live events against the real server with the unmodified pusher-js client.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, connectPusher, jsonAuthorizer, signIn, startServer, subscription, waitFor } from './live_server.mjs';

let server;
let owner;
let worker;
let secondCompanyId;
const clients = [];

function client(authorization, options) {
  const p = connectPusher(server, authorization, options);
  clients.push(p);
  return p;
}

before(async () => {
  server = await startServer();
  owner = await signIn(server, 'owner@demo.kelvane.test');
  worker = await signIn(server, 'worker@demo.kelvane.test');
  const companies = await api(server, 'GET', 'companies', { token: owner.token });
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? []);
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id;
  assert.ok(secondCompanyId, `second demo company in ${JSON.stringify(companies.body)}`);
  assert.ok(owner.companyId && worker.companyId);
});

after(async () => {
  for (const p of clients) p.disconnect();
  await server?.stop();
});

test('pusher-js connects, authorises a company channel and receives an event published by a write', async () => {
  const pusher = client(jsonAuthorizer(server, () => owner.token));
  await waitFor(pusher.connection, 'connected');
  assert.match(pusher.connection.socket_id, /^\d+\.\d+$/);

  const name = `private-company.${owner.companyId}.production`;
  const channel = pusher.subscribe(name);
  assert.deepEqual(await subscription(channel), { ok: true });

  const received = waitFor(channel, '.production.updated');
  const res = await api(server, 'POST', 'test-hooks/live/publish', {
    token: owner.token,
    companyId: owner.companyId,
    body: { action: 'order.moved', data: { order_id: 7 } },
  });
  assert.equal(res.status, 202);
  assert.equal(res.body.subscribers, 1);
  assert.deepEqual(await received, { order_id: 7, action: 'order.moved' });

  // After leaving the channel nothing more arrives. pusher-js drops the channel's
  // bindings on unsubscribe, so listen on the raw socket and ask the server too.
  const late = [];
  pusher.connection.bind('message', (m) => m.channel === name && late.push(m));
  pusher.unsubscribe(name);
  let left;
  for (let i = 0; i < 50; i++) {
    left = await api(server, 'POST', 'test-hooks/live/publish', { token: owner.token, companyId: owner.companyId, body: {} });
    if (left.body.subscribers === 0) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(left.body.subscribers, 0);
  // Frames of publishes made while still subscribed may still be on their way.
  await new Promise((r) => setTimeout(r, 100));
  late.length = 0;
  const last = await api(server, 'POST', 'test-hooks/live/publish', { token: owner.token, companyId: owner.companyId, body: {} });
  assert.equal(last.body.subscribers, 0);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(late, []);
});

test("another company's channel is refused at the authoriser", async () => {
  const pusher = client(jsonAuthorizer(server, () => worker.token));
  await waitFor(pusher.connection, 'connected');
  const result = await subscription(pusher.subscribe(`private-company.${secondCompanyId}.production`));
  assert.equal(result.ok, false);
  assert.equal(result.error.error, 'broadcasting/auth 403');
  // Its own company's channel still works on the same connection.
  assert.deepEqual(await subscription(pusher.subscribe(`private-company.${worker.companyId}.production`)), { ok: true });
});

test('the server checks every signature itself', async () => {
  const first = client(jsonAuthorizer(server, () => owner.token));
  await waitFor(first.connection, 'connected');
  const name = `private-company.${owner.companyId}.production`;
  const signed = await api(server, 'POST', 'broadcasting/auth', {
    token: owner.token,
    body: { socket_id: first.connection.socket_id, channel_name: name },
  });
  assert.equal(signed.status, 200);
  assert.match(signed.body.auth, /^kelvane:[0-9a-f]{64}$/);

  // A signature made for another connection, or a forged one, is refused by the server.
  for (const auth of [signed.body.auth, `kelvane:${'0'.repeat(64)}`]) {
    const other = client({ customHandler: (_params, callback) => callback(null, { auth }) });
    await waitFor(other.connection, 'connected');
    const result = await subscription(other.subscribe(name));
    assert.equal(result.ok, false, auth);
    assert.equal(result.error.status, 401);
  }
});

test("pusher-js's stock form authoriser works too", async () => {
  const pusher = client({
    endpoint: `${server.url}/api/broadcasting/auth`,
    transport: 'ajax',
    headers: { Authorization: `Bearer ${owner.token}` },
  });
  await waitFor(pusher.connection, 'connected');
  assert.deepEqual(await subscription(pusher.subscribe(`private-user.${owner.user.id}.messages`)), { ok: true });
});

test('broadcasting/auth answers', async () => {
  const socket_id = '123.456';
  const cases = [
    { what: 'no token', token: null, body: { socket_id, channel_name: `private-company.${owner.companyId}.production` }, status: 401 },
    { what: 'own user channel', token: owner.token, body: { socket_id, channel_name: `private-user.${owner.user.id}.messages` }, status: 200 },
    { what: "someone else's user channel", token: worker.token, body: { socket_id, channel_name: `private-user.${owner.user.id}.messages` }, status: 403 },
    { what: 'order channel of no order of the company', token: owner.token, body: { socket_id, channel_name: 'private-order.999999.production' }, status: 403 },
    { what: 'public name of a private feed', token: owner.token, body: { socket_id, channel_name: `company.${owner.companyId}.production` }, status: 403 },
    { what: 'bad socket id', token: owner.token, body: { socket_id: '1.2;x', channel_name: `private-user.${owner.user.id}.messages` }, status: 422 },
    { what: 'missing channel', token: owner.token, body: { socket_id }, status: 422 },
    { what: 'wrong types', token: owner.token, body: { socket_id: 1.2, channel_name: ['x'] }, status: 422 },
    { what: 'malformed JSON', token: owner.token, body: '{"socket_id":', status: 400 },
  ];
  for (const c of cases) {
    const res = await api(server, 'POST', 'broadcasting/auth', {
      token: c.token,
      body: c.body,
      headers: typeof c.body === 'string' ? { 'Content-Type': 'application/json' } : {},
    });
    assert.equal(res.status, c.status, `${c.what}: ${JSON.stringify(res.body)}`);
    if (c.status !== 200) assert.equal(typeof res.body.message, 'string', c.what);
  }
});

test('a wrong app key is refused with the protocol error', async () => {
  const pusher = client(jsonAuthorizer(server, () => owner.token), { key: 'not-our-key' });
  const error = await waitFor(pusher.connection, 'error');
  assert.equal(error.data?.code ?? error.error?.data?.code, 4001);
});
