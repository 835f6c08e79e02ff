// Account security calls: summary, address change, password change, recovery
// methods, emergency codes in the reset flow, and sessions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, signIn, demo } from './server_harness.mjs';

let server;
before(async () => {
  server = await startServer();
});
after(() => server?.stop());

const lastCode = (to) => {
  const mails = server.outbox(to);
  assert.ok(mails.length, `no mail to ${to}`);
  return mails.at(-1).data.code;
};

async function session(email, password = server.password, userAgent) {
  const r = await server.call('POST', 'auth/login', {
    body: { email, password },
    headers: userAgent ? { 'User-Agent': userAgent } : {},
  });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.api_token;
}

test('the summary describes the account; owners confirm address changes by code', async () => {
  const owner = (await signIn(server, demo.owner)).api_token;
  const r = await server.call('GET', 'user/security', { token: owner });
  assert.equal(r.status, 200);
  assert.equal(r.body.email, demo.owner);
  assert.equal(r.body.email_change_requires_confirmation, true);
  assert.equal(r.body.pending_email_change, null);
  assert.equal(r.body.password_changed_at_is_exact, false);
  assert.ok(r.body.active_sessions_count >= 1);
  assert.deepEqual(r.body.recovery, {
    methods_active: 0,
    methods_total: 3,
    backup_email_masked: null,
    pending_backup_email: null,
    backup_email_verified: false,
    phone: null,
    phone_code: null,
    recovery_codes_remaining: 0,
  });
  const manager = (await signIn(server, demo.manager)).api_token;
  const m = await server.call('GET', 'user/security', { token: manager });
  assert.equal(m.body.email_change_requires_confirmation, false);
  assert.equal((await server.call('GET', 'user/security')).status, 401);
});

test('password change: its rules, the current password, and closing the other sessions', async () => {
  const ua = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 Version/17.4 Mobile Safari/604.1';
  const other = await session(demo.worker, server.password, ua);
  const token = await session(demo.worker);
  const put = (body) => server.call('PUT', 'user/security/password', { token, body });

  const cases = [
    [{ current_password: '', password: 'Nowe-Haslo1', password_confirmation: 'Nowe-Haslo1' }, 'current_password', 'current-password-is-required'],
    [{ current_password: server.password, password: 'krótkie', password_confirmation: 'krótkie' }, 'password', 'password-must-be-at-least-8-characters'],
    [{ current_password: server.password, password: 'małelitery1', password_confirmation: 'małelitery1' }, 'password', 'password-must-contain-upper-and-lower-case'],
    [{ current_password: server.password, password: 'ŻółteLitery', password_confirmation: 'ŻółteLitery' }, 'password', 'password-must-contain-a-number'],
    [{ current_password: server.password, password: 'Nowe-Haslo1', password_confirmation: 'Nowe-Haslo2' }, 'password_confirmation', 'passwords-do-not-match'],
    [{ current_password: 'Wrong-Pass1', password: 'Nowe-Haslo1', password_confirmation: 'Nowe-Haslo1' }, 'current_password', 'invalid-current-password'],
    [{ current_password: server.password, password: server.password, password_confirmation: server.password }, 'password', 'new-password-must-differ'],
  ];
  for (const [body, field, code] of cases) {
    const r = await put(body);
    assert.equal(r.status, 422, `${code}: ${JSON.stringify(r.body)}`);
    assert.ok(r.body.errors[field]?.includes(code), `${field} ${code}: ${JSON.stringify(r.body)}`);
  }

  const sessions = await server.call('GET', 'user/sessions', { token });
  const phone = sessions.body.results.find((s) => s.device_type === 'phone');
  assert.equal(phone.device_name, 'iPhone');

  const ok = await put({ current_password: server.password, password: 'Żółw-Nowe1', password_confirmation: 'Żółw-Nowe1' });
  assert.equal(ok.status, 200, JSON.stringify(ok.body));
  assert.ok(ok.body.revoked_sessions >= 1);
  assert.equal((await server.call('GET', 'user/security', { token: other })).status, 401);
  const me = await server.call('GET', 'user/security', { token });
  assert.equal(me.status, 200);
  assert.equal(me.body.password_changed_at_is_exact, true);
  assert.equal(me.body.active_sessions_count, 1);
  assert.equal((await server.call('POST', 'auth/login', { body: { email: demo.worker, password: server.password } })).status, 422);
  await session(demo.worker, 'Żółw-Nowe1');
});

test('owner address change: code by mail, wrong, expired and reused codes, resend pacing', async () => {
  const token = await session(demo.owner);
  const newEmail = 'wlasciciel@warsztat.test';
  const bad = await server.call('PUT', 'user/security/email', { token, body: { email: 'nie-adres', password: '' } });
  assert.equal(bad.status, 422);
  assert.deepEqual(bad.body.errors, { email: ['invalid-email-format'], password: ['password-is-required'] });
  const same = await server.call('PUT', 'user/security/email', { token, body: { email: demo.owner.toUpperCase(), password: server.password } });
  assert.deepEqual(same.body.errors, { email: ['new-email-must-differ'] });
  const taken = await server.call('PUT', 'user/security/email', { token, body: { email: demo.manager, password: server.password } });
  assert.deepEqual(taken.body.errors, { email: ['email-already-taken'] });

  const put = await server.call('PUT', 'user/security/email', { token, body: { email: newEmail, password: server.password } });
  assert.equal(put.status, 200);
  assert.equal(put.body.requires_confirmation, true);
  const code = lastCode(newEmail);
  assert.match(code, /^\d{6}$/);
  assert.equal((await server.call('GET', 'user/security', { token })).body.pending_email_change.new_email, newEmail);
  assert.equal((await server.call('POST', 'user/security/email/resend', { token })).status, 429);

  const wrong = await server.call('POST', 'user/security/email/confirm', { token, body: { code: code === '000000' ? '111111' : '000000' } });
  assert.deepEqual(wrong.body.errors, { code: ['invalid-verification-code'] });

  server.sql("UPDATE security_codes SET expires_at = 0 WHERE purpose = 'email-change'");
  const expired = await server.call('POST', 'user/security/email/confirm', { token, body: { code } });
  assert.deepEqual(expired.body.errors, { code: ['expired-verification-code-please-try-again'] });
  server.sql("UPDATE security_codes SET expires_at = 9999999999, sent_at = 0 WHERE purpose = 'email-change'");

  // A fresh code replaces the old one.
  assert.equal((await server.call('POST', 'user/security/email/resend', { token })).status, 200);
  const fresh = lastCode(newEmail);
  const ok = await server.call('POST', 'user/security/email/confirm', { token, body: { code: fresh } });
  assert.equal(ok.status, 200, JSON.stringify(ok.body));
  const after = await server.call('GET', 'user/security', { token });
  assert.equal(after.body.email, newEmail);
  assert.ok(after.body.email_verified_at);
  assert.equal(after.body.pending_email_change, null);
  const reused = await server.call('POST', 'user/security/email/confirm', { token, body: { code: fresh } });
  assert.deepEqual(reused.body.errors, { code: ['no-pending-email-change'] });
  // The old address was told.
  assert.ok(server.outbox(demo.owner).some((m) => m.kind === 'email-changed'));
  await session(newEmail);
});

test('five wrong confirmation codes burn the code', async () => {
  const token = await session(demo.manager);
  const put = await server.call('PUT', 'user/security/recovery/email', { token, body: { email: 'zapas@inna.test', password: server.password } });
  assert.equal(put.status, 200);
  const code = lastCode('zapas@inna.test');
  const wrongCode = code === '000000' ? '111111' : '000000';
  for (let i = 0; i < 5; i++) {
    const r = await server.call('POST', 'user/security/recovery/email/confirm', { token, body: { code: wrongCode } });
    assert.deepEqual(r.body.errors, { code: ['invalid-verification-code'] });
  }
  const blocked = await server.call('POST', 'user/security/recovery/email/confirm', { token, body: { code } });
  assert.equal(blocked.status, 429);
  assert.equal(blocked.body.message, 'too-many-attempts');
});

test('backup address, phone and their share of the recovery methods', async () => {
  const token = await session(demo.worker, 'Żółw-Nowe1');
  const same = await server.call('PUT', 'user/security/recovery/email', { token, body: { email: demo.worker, password: 'Żółw-Nowe1' } });
  assert.deepEqual(same.body.errors, { email: ['recovery-email-must-differ'] });
  const put = await server.call('PUT', 'user/security/recovery/email', { token, body: { email: 'jan.zapas@poczta.test', password: 'Żółw-Nowe1' } });
  assert.equal(put.body.recovery.pending_backup_email.email, 'jan.zapas@poczta.test');
  assert.equal(put.body.recovery.backup_email_verified, false);
  const ok = await server.call('POST', 'user/security/recovery/email/confirm', { token, body: { code: lastCode('jan.zapas@poczta.test') } });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.recovery.backup_email_masked, 'j***@poczta.test');
  assert.equal(ok.body.recovery.backup_email_verified, true);
  assert.equal(ok.body.recovery.methods_active, 1);
  assert.ok(!JSON.stringify(ok.body).includes('jan.zapas'));

  const badPhone = await server.call('PUT', 'user/security/recovery/phone', { token, body: { phone: '', phone_code: '048' } });
  assert.deepEqual(badPhone.body.errors, { phone_code: ['invalid-phone-code'], phone: ['phone-is-required'] });
  const long = await server.call('PUT', 'user/security/recovery/phone', { token, body: { phone: '1'.repeat(21), phone_code: 48 } });
  assert.deepEqual(long.body.errors, { phone: ['phone-exceeds-maximum-length'] });
  const phone = await server.call('PUT', 'user/security/recovery/phone', { token, body: { phone: '600 100 200', phone_code: '48' } });
  assert.equal(phone.status, 200);
  assert.equal(phone.body.recovery.phone, '600100200');
  assert.equal(phone.body.recovery.methods_active, 2);
  const removed = await server.call('DELETE', 'user/security/recovery/phone', { token });
  assert.equal(removed.body.recovery.phone, null);
  const noBackup = await server.call('DELETE', 'user/security/recovery/email', { token });
  assert.equal(noBackup.body.recovery.methods_active, 0);
});

test('emergency codes: shown once, stored hashed, each works once in the password reset', async () => {
  const email = demo.manager;
  const token = await session(email);
  const gen = await server.call('POST', 'user/security/recovery/codes', { token, body: { password: server.password } });
  assert.equal(gen.status, 200, JSON.stringify(gen.body));
  const codes = gen.body.codes;
  assert.equal(codes.length, 10);
  for (const c of codes) assert.match(c, /^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$/);
  assert.equal(new Set(codes).size, 10);
  assert.equal(gen.body.recovery.recovery_codes_remaining, 10);
  const stored = server.sql('SELECT code_hash FROM emergency_codes');
  for (const c of codes) {
    assert.ok(!stored.includes(c) && !stored.includes(c.replace('-', '')), 'a code is stored in the clear');
  }

  const [first, second] = codes;
  const typed = ` ${first.toLowerCase()} `;
  assert.equal((await server.call('POST', 'auth/password/verify-code', { body: { email, code: typed } })).status, 200);
  const reset = await server.call('POST', 'auth/password/reset', {
    body: { email, code: typed, password: 'Awaryjne-Haslo1', password_confirmation: 'Awaryjne-Haslo1' },
  });
  assert.equal(reset.status, 200, JSON.stringify(reset.body));
  const again = await server.call('POST', 'auth/password/verify-code', { body: { email, code: first } });
  assert.deepEqual(again.body.errors, { code: ['invalid-verification-code'] });

  const fresh = await session(email, 'Awaryjne-Haslo1');
  const summary = await server.call('GET', 'user/security', { token: fresh });
  assert.equal(summary.body.recovery.recovery_codes_remaining, 9);
  assert.equal(summary.body.password_changed_at_is_exact, true);

  // A new set replaces the old one; invalidating leaves none.
  const regen = await server.call('POST', 'user/security/recovery/codes', { token: fresh, body: { password: 'Awaryjne-Haslo1' } });
  assert.equal(regen.status, 200);
  assert.equal((await server.call('POST', 'auth/password/verify-code', { body: { email, code: second } })).status, 422);
  assert.equal((await server.call('POST', 'auth/password/verify-code', { body: { email, code: regen.body.codes[0] } })).status, 200);
  const gone = await server.call('DELETE', 'user/security/recovery/codes', { token: fresh });
  assert.equal(gone.body.recovery.recovery_codes_remaining, 0);
  assert.equal((await server.call('POST', 'auth/password/verify-code', { body: { email, code: regen.body.codes[0] } })).status, 422);
});

test('sessions: list, refuse the current one and strangers, close one, close the rest', async () => {
  const email = 'wlasciciel@warsztat.test';
  const a = await session(email);
  const b = await session(email);
  const c = await session(email);
  const list = await server.call('GET', 'user/sessions', { token: a });
  assert.equal(list.status, 200);
  const current = list.body.results.filter((s) => s.is_current);
  assert.equal(current.length, 1);
  for (const key of ['id', 'device_type', 'device_name', 'platform', 'browser', 'ip_address', 'city', 'country', 'logged_in_at', 'last_active_at'])
    assert.ok(key in current[0], key);

  const self = await server.call('DELETE', `user/sessions/${current[0].id}`, { token: a });
  assert.equal(self.status, 422);
  assert.equal(self.body.message, 'cannot-revoke-current-session');

  const stranger = await session(demo.worker, 'Żółw-Nowe1');
  const strangerId = (await server.call('GET', 'user/sessions', { token: stranger })).body.results.find((s) => s.is_current).id;
  const foreign = await server.call('DELETE', `user/sessions/${strangerId}`, { token: a });
  assert.equal(foreign.status, 404);
  assert.equal(foreign.body.message, 'session-not-found');
  assert.equal((await server.call('GET', 'user/security', { token: stranger })).status, 200);
  assert.equal((await server.call('DELETE', 'user/sessions/abc', { token: a })).status, 404);

  const bId = (await server.call('GET', 'user/sessions', { token: b })).body.results.find((s) => s.is_current).id;
  assert.equal((await server.call('DELETE', `user/sessions/${bId}`, { token: a })).status, 200);
  assert.equal((await server.call('GET', 'user/security', { token: b })).status, 401);
  assert.equal((await server.call('DELETE', `user/sessions/${bId}`, { token: a })).body.message, 'session-not-found');

  const rest = await server.call('DELETE', 'user/sessions', { token: a });
  assert.ok(rest.body.revoked_sessions >= 1);
  assert.equal((await server.call('GET', 'user/security', { token: c })).status, 401);
  const left = await server.call('GET', 'user/sessions', { token: a });
  assert.deepEqual(left.body.results.map((s) => s.is_current), [true]);
});

test('wrong passwords on the security forms are rate limited', async () => {
  const token = await session(demo.worker, 'Żółw-Nowe1');
  // The password-change test already spent one wrong password of this user.
  const statuses = [];
  let last;
  for (let i = 0; i < 10; i++) {
    const r = await server.call('POST', 'user/security/recovery/codes', { token, body: { password: `Wrong-${i}-Pass` } });
    statuses.push(r.status);
    last = r;
  }
  assert.deepEqual(statuses, [...Array(9).fill(422), 429]);
  assert.equal(last.body.message, 'too-many-attempts');
  // Even the right password waits until the window ends.
  const right = await server.call('POST', 'user/security/recovery/codes', { token, body: { password: 'Żółw-Nowe1' } });
  assert.equal(right.status, 429);
});
