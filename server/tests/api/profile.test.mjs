// The way from a new account to first use: own name, a new company, its
// marketplace standing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, signIn, demo } from './server_harness.mjs';

let server;
let owner;
let worker;
before(async () => {
  server = await startServer();
  owner = await signIn(server, demo.owner);
  worker = await signIn(server, demo.worker);
});
after(() => server?.stop());

test('profile: trimmed names are saved and the session user carries them', async () => {
  const token = worker.api_token;
  const saved = await server.call('PATCH', 'user/profile', { token, body: { first_name: '  Łucja ', last_name: 'Żak-Nowak' } });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
  assert.equal(saved.body.user.first_name, 'Łucja');
  assert.equal(saved.body.user.last_name, 'Żak-Nowak');
  const session = await server.call('POST', 'auth/verify-session', { body: { api_token: token } });
  assert.equal(session.body.first_name, 'Łucja');

  // Only what is sent changes.
  const partial = await server.call('PATCH', 'user/profile', { token, body: { last_name: 'Kowal' } });
  assert.equal(partial.body.user.first_name, 'Łucja');
  assert.equal(partial.body.user.last_name, 'Kowal');
});

test('profile: validation codes per field, lengths counted in characters', async () => {
  const token = worker.api_token;
  const cases = [
    [{ first_name: '   ', last_name: '' }, { first_name: ['first-name-is-required'], last_name: ['last-name-is-required'] }],
    [{ first_name: 'ż'.repeat(256) }, { first_name: ['first-name-exceeds-maximum-length'] }],
    [{ last_name: 42 }, { last_name: ['invalid-type'] }],
  ];
  for (const [body, errors] of cases) {
    const r = await server.call('PATCH', 'user/profile', { token, body });
    assert.equal(r.status, 422, JSON.stringify(body));
    assert.deepEqual(r.body.errors, errors);
  }
  // 255 two-byte letters are within the limit.
  const ok = await server.call('PATCH', 'user/profile', { token, body: { first_name: 'ż'.repeat(255) } });
  assert.equal(ok.status, 200);
  assert.equal((await server.call('PATCH', 'user/profile', { body: { first_name: 'X' } })).status, 401);
});

test('companies: a created company is listed with the caller as owner and a code that signs in', async () => {
  const token = worker.api_token;
  const created = await server.call('POST', 'companies', {
    token,
    body: { name: ' Kamieniarstwo Łuk ', street: 'Polna', number: '3a', postal_code: '30-001', city: 'Kraków', country: 'pl', vat_id: 'PL 526-025-02-74' },
  });
  assert.equal(created.status, 201, JSON.stringify(created.body));
  const c = created.body;
  assert.equal(c.name, 'Kamieniarstwo Łuk');
  assert.equal(c.is_owner, true);
  assert.equal(c.country, 'PL');
  assert.equal(c.vat_country_code, 'PL');
  assert.equal(c.vat_id, '5260250274');
  assert.match(c.login_code, /^[A-Z2-9]{6}$/);

  const list = await server.call('GET', 'companies', { token });
  const listed = list.body.find((x) => x.id === c.id);
  assert.deepEqual(listed, c);

  // The new owner passes every permission there, and the company code signs in.
  const perms = await server.call('GET', 'companies/my-permissions', { token, company: c.id });
  assert.equal(perms.status, 200);
  assert.equal(perms.body.is_owner, true);
  const byCode = await server.call('POST', 'auth/login', { body: { company_code: c.login_code.toLowerCase(), login: 'worker', password: server.password } });
  assert.equal(byCode.status, 200, JSON.stringify(byCode.body));

  // Same name again: its own slug and code.
  const twin = await server.call('POST', 'companies', { token, body: { name: 'Kamieniarstwo Łuk' } });
  assert.equal(twin.status, 201);
  assert.notEqual(twin.body.slug, c.slug);
  assert.notEqual(twin.body.login_code, c.login_code);
  assert.equal(twin.body.street, null);

  // Other people do not see it.
  const others = await server.call('GET', 'companies', { token: owner.api_token });
  assert.ok(!others.body.some((x) => x.id === c.id));
  assert.equal((await server.call('GET', 'companies/my-permissions', { token: owner.api_token, company: c.id })).status, 403);
});

test('companies: invalid input is refused field by field and nothing is stored', async () => {
  const token = worker.api_token;
  const before = server.sql('SELECT COUNT(*) FROM companies');
  const cases = [
    [{}, { name: ['company-name-is-required'] }],
    [{ name: 'x'.repeat(256) }, { name: ['company-name-exceeds-maximum-length'] }],
    [{ name: 'A', country: 'POL' }, { country: ['country-exceeds-maximum-length'] }],
    [{ name: 'A', country: '1x' }, { country: ['invalid-country-code'] }],
    [{ name: 'A', postal_code: "00'; DROP TABLE companies;--" }, { postal_code: ['postal-code-exceeds-maximum-length'] }],
    [{ name: 'A', postal_code: '00/950' }, { postal_code: ['invalid-postal-code'] }],
    [{ name: 'A', vat_id: '12' }, { vat_id: ['invalid-vat-id'] }],
    [{ name: 'A', vat_id: 'PL12;34' }, { vat_id: ['invalid-vat-id'] }],
    [{ name: ['A'], city: 7 }, { name: ['invalid-type'], city: ['invalid-type'] }],
  ];
  for (const [body, errors] of cases) {
    const r = await server.call('POST', 'companies', { token, body });
    assert.equal(r.status, 422, JSON.stringify(body));
    assert.deepEqual(r.body.errors, errors, JSON.stringify(body));
  }
  assert.equal((await server.call('POST', 'companies', { token, body: '[1]' })).status, 400);
  assert.equal(server.sql('SELECT COUNT(*) FROM companies'), before);
  assert.equal((await server.call('POST', 'companies', { body: { name: 'A' } })).status, 401);
});

test('marketplace access: no accreditation, owners may apply, members only', async () => {
  const [demoCompany] = (await server.call('GET', 'companies', { token: owner.api_token })).body.filter((c) => c.name === 'Demo Workshop');
  const role = { status: null, is_active: false, applied_at: null, reviewed_at: null, valid_until: null, reapply_available_at: null, can_apply: true, decision_note: null };
  const asOwner = await server.call('GET', 'companies/marketplace/access', { token: owner.api_token, company: demoCompany.id });
  assert.equal(asOwner.status, 200);
  assert.deepEqual(asOwner.body, { is_owner: true, can_browse: false, can_buy: false, can_sell: false, roles: { buyer: role, seller: role } });
  const asWorker = await server.call('GET', 'companies/marketplace/access', { token: worker.api_token, company: demoCompany.id });
  assert.equal(asWorker.body.is_owner, false);
  const stranger = await signIn(server, demo.manager);
  const own = (await server.call('GET', 'companies', { token: worker.api_token })).body.find((c) => c.is_owner);
  assert.equal((await server.call('GET', 'companies/marketplace/access', { token: stranger.api_token, company: own.id })).status, 403);
});
