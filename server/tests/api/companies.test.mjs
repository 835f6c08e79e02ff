// Company scope, permissions, roles, lists and what bad input gets back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { randomUUID } from 'node:crypto';
import { startServer, signIn, demo } from './server_harness.mjs';

let server, owner, manager, worker, web;
before(async () => {
  web = mkdtempSync(join(tmpdir(), 'kelvane-web-'));
  writeFileSync(join(web, 'index.html'), '<!doctype html><title>Kelvane</title>');
  mkdirSync(join(web, 'assets'));
  writeFileSync(join(web, 'assets', 'app.js'), 'console.log(1)');
  server = await startServer({ args: ['--web', web, '--max-body-kb', '64', '--allow-origin', 'http://localhost:5173'] });
  owner = await signIn(server, demo.owner);
  manager = await signIn(server, demo.manager);
  worker = await signIn(server, demo.worker);
});
after(() => server?.stop());

const demoCompany = () => owner.company_id;
const secondCompany = async () =>
  (await server.call('GET', 'companies', { token: owner.api_token })).body.find((c) => c.name === 'Second Workshop').id;

test('companies list and my-permissions per role', async () => {
  const list = await server.call('GET', 'companies', { token: owner.api_token });
  assert.deepEqual(list.body.map((c) => c.name).sort(), ['Demo Workshop', 'Second Workshop']);
  const o = await server.call('GET', 'companies/my-permissions', { token: owner.api_token, company: demoCompany() });
  assert.equal(o.body.is_owner, true);
  const w = await server.call('GET', 'companies/my-permissions', { token: worker.api_token, company: demoCompany() });
  assert.equal(w.body.is_owner, false);
  assert.equal(w.body.role.name, 'Worker');
  assert.deepEqual(w.body.permissions.orders, ['view']);
  assert.equal(w.body.permissions.customers, undefined);
});

test('a foreign or missing X-Company-Id gets 403 and no data', async () => {
  const second = await secondCompany();
  for (const company of [second, 999999, '1 OR 1=1', '-1']) {
    const r = await server.call('GET', 'companies/roles', { token: manager.api_token, company });
    assert.equal(r.status, 403, String(company));
    assert.deepEqual(Object.keys(r.body).sort(), ['errors', 'message']);
  }
  const none = await server.call('GET', 'companies/my-permissions', { token: manager.api_token });
  assert.equal(none.status, 403);
});

test('missing rights answer 403 no-module-permission', async () => {
  const cases = [
    ['GET', 'companies/roles'],
    ['POST', 'companies/roles'],
    ['PUT', 'companies/employees/1/role'],
    ['GET', 'companies/search?q=ab'],
  ];
  for (const [method, path] of cases) {
    const r = await server.call(method, path, { token: worker.api_token, company: demoCompany(), body: method === 'GET' ? undefined : {} });
    assert.equal(r.status, 403, path);
    assert.equal(r.body.message, 'no-module-permission', path);
  }
  // The manager may view roles but not create them.
  assert.equal((await server.call('GET', 'companies/roles', { token: manager.api_token, company: demoCompany() })).status, 200);
  const create = await server.call('POST', 'companies/roles', { token: manager.api_token, company: demoCompany(), body: { name: 'X' } });
  assert.equal(create.body.message, 'no-module-permission');
});

test('roles: create, validate, update, list users, move on delete', async () => {
  const c = { token: owner.api_token, company: demoCompany() };
  const modules = await server.call('GET', 'companies/roles/modules', c);
  assert.ok(modules.body.modules.some((m) => m.key === 'work_requests' && m.actions.includes('delete')));

  const bad = await server.call('POST', 'companies/roles', {
    ...c,
    body: { name: '', description: 'd'.repeat(501), permissions: { orders: ['fly'], nope: ['view'] } },
  });
  assert.equal(bad.status, 422);
  assert.deepEqual(bad.body.errors.name, ['role-name-is-required']);
  assert.deepEqual(bad.body.errors.description, ['description-exceeds-maximum-length']);
  assert.deepEqual(bad.body.errors['permissions.orders'], ['unknown-action']);
  assert.deepEqual(bad.body.errors['permissions.nope'], ['unknown-module']);
  const dup = await server.call('POST', 'companies/roles', { ...c, body: { name: 'worker' } });
  assert.deepEqual(dup.body.errors.name, ['role-name-already-exists']);

  const made = await server.call('POST', 'companies/roles', {
    ...c,
    body: { name: 'Cutter', description: null, is_default: true, permissions: { cute_plan: ['view', 'edit'] } },
  });
  assert.equal(made.status, 201);
  assert.deepEqual(made.body.permissions, { cute_plan: ['view', 'edit'] });
  const roles = (await server.call('GET', 'companies/roles', c)).body;
  assert.equal(roles.filter((r) => r.is_default).length, 1);

  const workerRole = roles.find((r) => r.name === 'Worker');
  const users = await server.call('GET', `companies/roles/${workerRole.id}/users?page=1&per_page=10&search=wik`, c);
  assert.equal(users.body.total_results, 1);
  assert.equal(users.body.results[0].email, demo.worker);

  // Move the worker into the new role, then delete the Worker role moving nobody.
  const workerId = users.body.results[0].id;
  const moved = await server.call('PUT', `companies/employees/${workerId}/role`, { ...c, body: { role_id: made.body.id } });
  assert.equal(moved.body.role.name, 'Cutter');
  const foreignRole = await server.call('PUT', `companies/employees/${workerId}/role`, { ...c, body: { role_id: 999 } });
  assert.deepEqual(foreignRole.body.errors.role_id, ['role-not-found']);
  const notMember = await server.call('PUT', 'companies/employees/999/role', { ...c, body: { role_id: null } });
  assert.equal(notMember.status, 404);

  const del = await server.call('DELETE', `companies/roles/${made.body.id}`, {
    ...c,
    body: { target_role_id: workerRole.id, user_ids: [workerId] },
  });
  assert.equal(del.status, 200);
  const w = await server.call('GET', 'companies/my-permissions', { token: worker.api_token, company: demoCompany() });
  assert.equal(w.body.role.name, 'Worker');
  assert.equal((await server.call('GET', `companies/roles/${made.body.id}`, c)).status, 404);
});

test('an empty list is exactly the empty paged value', async () => {
  const c = { token: owner.api_token, company: demoCompany() };
  const roles = (await server.call('GET', 'companies/roles', c)).body;
  const r = await server.call('GET', `companies/roles/${roles[0].id}/users?search=nobody-at-all`, c);
  assert.deepEqual(r.body, { results: [], total_pages: 0, total_results: 0, current_page: 1 });
});

test('injection attempts in sort, filters and search answer 4xx or nothing and leave the data intact', async () => {
  const c = { token: owner.api_token, company: demoCompany() };
  const before = server.sql('SELECT COUNT(*) FROM users') + '/' + server.sql('SELECT COUNT(*) FROM roles');
  const roleId = (await server.call('GET', 'companies/roles', c)).body[0].id;
  const attempts = [
    `sort_by=${encodeURIComponent('id; DROP TABLE users; --')}`,
    `sort_by=id&sort_dir=${encodeURIComponent('asc, (SELECT 1)')}`,
    `is_suspended=${encodeURIComponent("0) OR 1=1 --")}`,
    `ids=${encodeURIComponent('1) UNION SELECT password_hash FROM users --')}`,
    'per_page=-5',
    'page=abc',
  ];
  for (const q of attempts) {
    const r = await server.call('GET', `companies/roles/${roleId}/users?${q}`, c);
    assert.equal(r.status, 422, q);
  }
  const search = await server.call('GET', `companies/roles/${roleId}/users?search=${encodeURIComponent("%' OR '1'='1")}`, c);
  assert.equal(search.body.total_results, 0);
  const global = await server.call('GET', `companies/search?q=${encodeURIComponent("'; DROP TABLE users; --")}&limit=5`, c);
  assert.equal(global.status, 200);
  assert.equal(global.body.total_count, 0);
  assert.equal(server.sql('SELECT COUNT(*) FROM users') + '/' + server.sql('SELECT COUNT(*) FROM roles'), before);
});

test('malformed JSON, wrong types and oversized bodies answer 4xx with a message', async () => {
  const c = { token: owner.api_token, company: demoCompany() };
  const malformed = await server.call('POST', 'companies/roles', { ...c, body: '{"name": "x",' , headers: { 'Content-Type': 'application/json' } });
  assert.equal(malformed.status, 400);
  assert.equal(malformed.body.message, 'malformed-json');
  const array = await server.call('POST', 'auth/login', { body: '[1,2]' });
  assert.equal(array.status, 400);
  const types = await server.call('POST', 'companies/roles', { ...c, body: { name: ['x'], is_default: 'yes' } });
  assert.equal(types.status, 422);
  assert.deepEqual(types.body.errors.name, ['invalid-type']);
  const big = await server.call('POST', 'companies/roles', { ...c, body: { name: 'x'.repeat(70 * 1024) } });
  assert.equal(big.status, 413);
  assert.equal(big.body.message, 'payload-too-large');
  const unknown = await server.call('GET', 'no/such/route', c);
  assert.equal(unknown.status, 404);
  assert.equal((await server.call('PATCH', 'companies', c)).status, 405);
});

test('shortcuts: defaults, save, validation, reset', async () => {
  const c = { token: worker.api_token, company: demoCompany() };
  const d = await server.call('GET', 'companies/user-shortcuts', c);
  assert.equal(d.body.shortcuts.length, 11);
  const saved = await server.call('PUT', 'companies/user-shortcuts', {
    ...c,
    body: { shortcuts: [{ shortcut_key: 'labels', is_visible: true, sort_order: 1 }, { shortcut_key: 'board', is_visible: false, sort_order: 2 }] },
  });
  // The defaults that were not sent stay, after the sent ones, in their old order.
  const rest = d.body.shortcuts.map((s) => s.shortcut_key).filter((k) => k !== 'labels' && k !== 'board');
  assert.deepEqual(saved.body.shortcuts.map((s) => s.shortcut_key), ['labels', 'board', ...rest]);
  assert.deepEqual(saved.body.shortcuts.map((s) => s.sort_order), d.body.shortcuts.map((_, i) => i + 1));
  const bad = await server.call('PUT', 'companies/user-shortcuts', {
    ...c,
    body: { shortcuts: [{ shortcut_key: 'DROP TABLE', sort_order: 'x' }, { shortcut_key: 'labels' }, { shortcut_key: 'labels' }] },
  });
  assert.equal(bad.status, 422);
  assert.ok(bad.body.errors['shortcuts.0.shortcut_key']);
  assert.ok(bad.body.errors['shortcuts.2.shortcut_key']);
  const reset = await server.call('POST', 'companies/user-shortcuts/reset', { ...c, body: {} });
  assert.equal(reset.body.shortcuts.length, 11);
});

test('saving shortcuts keeps the ones the client did not send (no right to see them now)', async () => {
  const c = { token: manager.api_token, company: demoCompany() };
  const put = (shortcuts) => server.call('PUT', 'companies/user-shortcuts', { ...c, body: { shortcuts } });
  const stored = await put([
    { shortcut_key: 'quotes', is_visible: true, sort_order: 1 },
    { shortcut_key: 'pricing', is_visible: false, sort_order: 2 },
    { shortcut_key: 'board', is_visible: true, sort_order: 3 },
    { shortcut_key: 'inventory', is_visible: true, sort_order: 4 },
    { shortcut_key: 'labels', is_visible: true, sort_order: 5 },
  ]);
  assert.equal(stored.status, 200);
  const before = stored.body.shortcuts.map((s) => s.shortcut_key);
  const tail = before.slice(5);
  // A client that cannot see "quotes" and "inventory" reorders and hides what it shows.
  const saved = await put([
    { shortcut_key: 'labels', is_visible: true, sort_order: 1 },
    { shortcut_key: 'board', is_visible: false, sort_order: 2 },
    { shortcut_key: 'pricing', is_visible: true, sort_order: 3 },
  ]);
  assert.equal(saved.status, 200);
  const pick = (list) => list.map(({ shortcut_key, is_visible }) => [shortcut_key, is_visible]);
  const expected = [['labels', true], ['board', false], ['pricing', true], ['quotes', true], ['inventory', true]];
  assert.deepEqual(pick(saved.body.shortcuts).slice(0, 5), expected);
  assert.deepEqual(saved.body.shortcuts.slice(5).map((s) => s.shortcut_key), tail);
  assert.deepEqual(saved.body.shortcuts.map((s) => s.sort_order), before.map((_, i) => i + 1));
  const reread = await server.call('GET', 'companies/user-shortcuts', c);
  assert.deepEqual(reread.body.shortcuts, saved.body.shortcuts);
  // An empty save changes nothing.
  assert.deepEqual((await put([])).body.shortcuts, saved.body.shortcuts);
  await server.call('POST', 'companies/user-shortcuts/reset', { ...c, body: {} });
});

test('app data, guide assistant and push tokens', async () => {
  const a = await server.call('GET', 'general/app-data', { token: worker.api_token });
  assert.equal(a.body.uploads.max_file_size_mb, 10);
  assert.ok(a.body.vat_rates.some((v) => v.key === '23' && v.rate === 0.23));
  const g = await server.call('POST', 'guide-assistant/message', { token: worker.api_token, body: { question: 'Jak?', path: '/', history: [] } });
  assert.equal(g.status, 503);
  assert.equal(g.body.message, 'guide-assistant-unavailable');
  const p = await server.call('POST', 'user/push-tokens', { token: worker.api_token, body: { token: 'abc', platform: 'android', device_name: 'x' } });
  assert.equal(p.status, 201);
  assert.equal((await server.call('DELETE', 'user/push-tokens', { token: worker.api_token, body: { token: 'abc' } })).status, 200);
});

test('temporary uploads: stored under a generated name, served back, size limited', async () => {
  const form = new FormData();
  const uuid = randomUUID();
  form.append('file', new Blob([Buffer.from('hello')], { type: 'text/plain' }), '../../evil.txt');
  form.append('name', '../../evil.txt');
  form.append('uuid', uuid);
  const res = await fetch(`${server.url}/api/uploads`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${worker.api_token}` } });
  const body = await res.json();
  assert.equal(res.status, 201);
  assert.equal(body.size, 5);
  assert.equal(body.extension, 'txt');
  assert.match(body.original_url, /\/api\/uploads\/tmp\/[0-9a-f]{32}\.txt$/);
  const file = await fetch(body.original_url);
  assert.equal(await file.text(), 'hello');
  assert.match(file.headers.get('content-disposition'), /^attachment/);

  const again = new FormData();
  again.append('file', new Blob([Buffer.alloc(11 * 1024 * 1024)]), 'big.bin');
  again.append('uuid', randomUUID());
  const big = await fetch(`${server.url}/api/uploads`, { method: 'POST', body: again, headers: { Authorization: `Bearer ${worker.api_token}` } });
  assert.equal(big.status, 413);
  const anon = await fetch(`${server.url}/api/uploads`, { method: 'POST', body: form });
  assert.equal(anon.status, 401);
});

test('web client with index.html fallback, HEAD /api probe and CORS', async () => {
  const page = await fetch(`${server.url}/orders/12`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<title>Kelvane/);
  assert.equal(await (await fetch(`${server.url}/assets/app.js`)).text(), 'console.log(1)');
  assert.match(await (await fetch(`${server.url}/..%2f..%2fetc/passwd`)).text(), /<title>Kelvane/);
  assert.equal((await fetch(`${server.url}/api`, { method: 'HEAD' })).status, 200);

  const pre = await fetch(`${server.url}/api/companies`, {
    method: 'OPTIONS',
    headers: { Origin: 'kelvane://app', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization,x-company-id' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), 'kelvane://app');
  assert.match(pre.headers.get('access-control-allow-headers'), /X-Company-Id/);
  const browser = await fetch(`${server.url}/api/companies`, { headers: { Origin: 'http://localhost:5173' } });
  assert.equal(browser.headers.get('access-control-allow-origin'), 'http://localhost:5173');
  const stranger = await fetch(`${server.url}/api/companies`, { headers: { Origin: 'https://evil.test' } });
  assert.equal(stranger.headers.get('access-control-allow-origin'), null);
});
