// The user's notification settings against the real server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, signIn, startServer } from './live_server.mjs';

let server;
let owner;
let worker;

before(async () => {
  server = await startServer({ testHooks: false });
  owner = await signIn(server, 'owner@demo.kelvane.test');
  worker = await signIn(server, 'worker@demo.kelvane.test');
});
after(async () => server?.stop());

const events = (answer) => Object.fromEntries(answer.groups.flatMap((g) => g.events.map((e) => [e.key, e])));

test('settings load, change per key, and stay per user', async () => {
  const loaded = await api(server, 'GET', 'user/notification-settings', { token: owner.token });
  assert.equal(loaded.status, 200);
  assert.deepEqual(
    loaded.body.groups.map((g) => g.key),
    ['inventory', 'orders', 'sales', 'security', 'summaries', 'team'],
  );
  for (const g of loaded.body.groups) {
    assert.equal(typeof g.label, 'string');
    for (const e of g.events)
      assert.deepEqual(Object.keys(e).sort(), ['always_on', 'description', 'email_enabled', 'key', 'label', 'push_enabled']);
  }
  const before = events(loaded.body);

  // One event at a time, as the security card saves: the others keep their values.
  const first = await api(server, 'PUT', 'user/notification-settings', {
    token: owner.token,
    body: { settings: { weekly_digest: { email: !before.weekly_digest.email_enabled, push: before.weekly_digest.push_enabled } } },
  });
  assert.equal(first.status, 200);
  const second = await api(server, 'PUT', 'user/notification-settings', {
    token: owner.token,
    body: { settings: { stock_low: { email: false, push: false } } },
  });
  const after = events(second.body);
  assert.equal(after.weekly_digest.email_enabled, !before.weekly_digest.email_enabled);
  assert.equal(after.stock_low.email_enabled, false);
  assert.equal(after.order_assigned.email_enabled, before.order_assigned.email_enabled);
  assert.deepEqual(events((await api(server, 'GET', 'user/notification-settings', { token: owner.token })).body), after);

  // Another user is untouched.
  const theirs = events((await api(server, 'GET', 'user/notification-settings', { token: worker.token })).body);
  assert.equal(theirs.stock_low.email_enabled, before.stock_low.email_enabled);
});

test('always-on events cannot be switched off', async () => {
  const res = await api(server, 'PUT', 'user/notification-settings', {
    token: owner.token,
    body: { settings: { new_sign_in: { email: false, push: false } } },
  });
  assert.equal(res.status, 200);
  assert.deepEqual(
    [events(res.body).new_sign_in.email_enabled, events(res.body).new_sign_in.push_enabled, events(res.body).new_sign_in.always_on],
    [true, true, true],
  );
});

test('bad updates change nothing', async () => {
  const beforeAll = (await api(server, 'GET', 'user/notification-settings', { token: owner.token })).body;
  const cases = [
    [{ settings: { weekly_digest: { email: false }, no_such_event: { email: true } } }, 422, 'settings.no_such_event'],
    [{ settings: { weekly_digest: { email: 'no' } } }, 422, 'settings.weekly_digest.email'],
    [{}, 422, 'settings'],
  ];
  for (const [body, status, field] of cases) {
    const res = await api(server, 'PUT', 'user/notification-settings', { token: owner.token, body });
    assert.equal(res.status, status, JSON.stringify(body));
    assert.ok(res.body.errors[field], JSON.stringify(res.body));
  }
  assert.deepEqual((await api(server, 'GET', 'user/notification-settings', { token: owner.token })).body, beforeAll);
  assert.equal((await api(server, 'GET', 'user/notification-settings', {})).status, 401);
});

test('the test-only publish route does not exist without test hooks', async () => {
  const res = await api(server, 'POST', 'test-hooks/live/publish', { token: owner.token, companyId: owner.companyId, body: {} });
  assert.equal(res.status, 404);
});
