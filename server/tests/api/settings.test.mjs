// Personal application settings and the owner-only company settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, signIn, demo } from './server_harness.mjs';

let server;
let owner;
let manager;
before(async () => {
  server = await startServer();
  owner = await signIn(server, demo.owner);
  manager = await signIn(server, demo.manager);
});
after(() => server?.stop());

test('user settings: defaults, partial saves, normalised codes and the session user', async () => {
  const token = manager.api_token;
  const first = await server.call('GET', 'user/settings', { token });
  assert.equal(first.status, 200);
  assert.equal(first.body.language, 'pl');
  assert.equal(first.body.default_currency, 'PLN');
  assert.ok(['light', 'dark', 'system'].includes(first.body.theme));
  assert.equal(first.body.timezone, null);

  const saved = await server.call('PATCH', 'user/settings', {
    token,
    body: { language: 'de-DE', default_currency: 'eur', theme: 'dark', timezone: 'Europe/Berlin' },
  });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
  assert.deepEqual(saved.body, { language: 'de', default_currency: 'EUR', theme: 'dark', timezone: 'Europe/Berlin' });

  // The user object of the session carries the saved values (language as a locale).
  const user = await server.call('POST', 'auth/verify-session', { body: { api_token: token } });
  assert.equal(user.body.language, 'de-DE');
  assert.equal(user.body.theme, 'dark');
  assert.equal(user.body.default_currency, 'EUR');
  assert.equal(user.body.timezone, 'Europe/Berlin');

  // Only the fields sent change; null clears the time zone.
  const partial = await server.call('PATCH', 'user/settings', { token, body: { timezone: null } });
  assert.deepEqual(partial.body, { language: 'de', default_currency: 'EUR', theme: 'dark', timezone: null });
});

test('user settings refuse bad values field by field and change nothing', async () => {
  const token = manager.api_token;
  const before = await server.call('GET', 'user/settings', { token });
  const r = await server.call('PATCH', 'user/settings', {
    token,
    body: { language: 'cs', default_currency: 'XYZ', theme: 'blue', timezone: '../../etc/passwd' },
  });
  assert.equal(r.status, 422);
  assert.deepEqual(r.body.errors, {
    language: ['invalid-language-code'],
    default_currency: ['invalid-currency-code'],
    theme: ['invalid-theme'],
    timezone: ['invalid-timezone'],
  });
  const mixed = await server.call('PATCH', 'user/settings', { token, body: { language: 'fr', theme: 3 } });
  assert.equal(mixed.status, 422);
  assert.deepEqual(await server.call('GET', 'user/settings', { token }).then((x) => x.body), before.body);
  assert.equal((await server.call('PATCH', 'user/settings', { token, body: '[1,2]' })).status, 400);
  assert.equal((await server.call('GET', 'user/settings')).status, 401);
});

test('company settings: members read, only the owner writes', async () => {
  const company = owner.company_id;
  const noLogo = { logo_light_url: null, logo_dark_url: null, documents_show_logo: true };
  const read = await server.call('GET', 'companies/settings', { token: manager.api_token, company });
  assert.equal(read.status, 200);
  assert.deepEqual(read.body, { default_currency: 'PLN', advance_required_percent: null, ...noLogo });

  for (const [path, body] of [
    ['companies/settings/currency', { default_currency: 'EUR' }],
    ['companies/settings/sales', { advance_required_percent: 30 }],
  ]) {
    const r = await server.call('PATCH', path, { token: manager.api_token, company, body });
    assert.equal(r.status, 403, path);
    assert.equal(r.body.message, 'owner-only');
  }
  const noCompany = await server.call('GET', 'companies/settings', { token: manager.api_token });
  assert.ok(noCompany.status >= 400 && noCompany.status < 500, String(noCompany.status));

  const currency = await server.call('PATCH', 'companies/settings/currency', { token: owner.api_token, company, body: { default_currency: 'eur' } });
  assert.deepEqual(currency.body, { default_currency: 'EUR' });
  const badCurrency = await server.call('PATCH', 'companies/settings/currency', { token: owner.api_token, company, body: { default_currency: 'EURO' } });
  assert.deepEqual(badCurrency.body.errors, { default_currency: ['invalid-currency-code'] });

  for (const bad of [0, 101, 12.5, '30', true, -1]) {
    const r = await server.call('PATCH', 'companies/settings/sales', { token: owner.api_token, company, body: { advance_required_percent: bad } });
    assert.equal(r.status, 422, String(bad));
    assert.deepEqual(r.body.errors, { advance_required_percent: ['invalid-advance-percent'] });
  }
  const set = await server.call('PATCH', 'companies/settings/sales', { token: owner.api_token, company, body: { advance_required_percent: 40 } });
  assert.deepEqual(set.body, { advance_required_percent: 40 });
  const cleared = await server.call('PATCH', 'companies/settings/sales', { token: owner.api_token, company, body: { advance_required_percent: null } });
  assert.deepEqual(cleared.body, { advance_required_percent: null });
  await server.call('PATCH', 'companies/settings/sales', { token: owner.api_token, company, body: { advance_required_percent: 100 } });
  const after = await server.call('GET', 'companies/settings', { token: owner.api_token, company });
  assert.deepEqual(after.body, { default_currency: 'EUR', advance_required_percent: 100, ...noLogo });

  // The other company keeps its own settings.
  const companies = await server.call('GET', 'companies', { token: owner.api_token });
  const second = companies.body.find((c) => c.id !== company);
  const other = await server.call('GET', 'companies/settings', { token: owner.api_token, company: second.id });
  assert.deepEqual(other.body, { default_currency: 'PLN', advance_required_percent: null, ...noLogo });
});

test('a user without a currency of their own takes the selected company currency', async () => {
  const token = owner.api_token;
  server.sql(`UPDATE users SET default_currency = NULL WHERE email = '${demo.owner}'`);
  const s = await server.call('GET', 'user/settings', { token, company: owner.company_id });
  assert.equal(s.body.default_currency, 'EUR');
});
