// Sign-in paths, invitation sign-up, password reset and the forced password change.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startServer, signIn, demo, serverBin } from './server_harness.mjs';

let server;
before(async () => {
  server = await startServer();
});
after(() => server?.stop());

test('e-mail sign-in answers the user, a token and the company; the token verifies', async () => {
  const r = await server.call('POST', 'auth/login', { body: { email: ` ${demo.owner} `, password: server.password } });
  assert.equal(r.status, 200);
  assert.equal(r.body.user.email, demo.owner);
  assert.equal(r.body.user.must_change_password, false);
  assert.match(r.body.api_token, /^[0-9a-f]{64}$/);
  assert.equal(typeof r.body.company_id, 'number');
  const v = await server.call('POST', 'auth/verify-session', { body: { api_token: r.body.api_token } });
  assert.equal(v.status, 200);
  assert.equal(v.body.id, r.body.user.id);
  // The token is stored only as a hash.
  assert.equal(server.sql(`SELECT COUNT(*) FROM sessions WHERE token_hash = '${r.body.api_token}'`), '0');
});

test('company code + login sign-in is case-insensitive and answers that company', async () => {
  const r = await server.call('POST', 'auth/login', {
    body: { company_code: 'DEMO02', login: 'OWNER', password: server.password },
  });
  assert.equal(r.status, 200);
  const companies = await server.call('GET', 'companies', { token: r.body.api_token });
  const second = companies.body.find((c) => c.name === 'Second Workshop');
  assert.equal(r.body.company_id, second.id);
  assert.equal(second.login_code, 'demo02');
});

test('sign-in errors come back as field codes', async () => {
  const cases = [
    [{ email: 'nobody', password: 'whatever1' }, 'email', 'invalid-email-format'],
    [{ email: '', password: 'whatever1' }, 'email', 'email-is-required'],
    [{ email: demo.owner, password: '' }, 'password', 'password-is-required'],
    [{ email: demo.owner, password: 'short' }, 'password', 'password-must-be-at-least-8-characters'],
    [{ email: demo.owner, password: 'Wrong-password-1' }, 'authentication', 'invalid-credentials'],
    [{ email: 'ghost@demo.kelvane.test', password: 'Wrong-password-1' }, 'authentication', 'invalid-credentials'],
    [{ company_code: '', login: 'owner', password: 'whatever1' }, 'company_code', 'company-code-is-required'],
    [{ company_code: 'demo01', login: '', password: 'whatever1' }, 'login', 'login-is-required'],
    [{ company_code: 'x'.repeat(33), login: 'owner', password: 'whatever1' }, 'company_code', 'company-code-exceeds-maximum-length'],
    [{ company_code: 'nope', login: 'owner', password: 'whatever1' }, 'company_code', 'company-code-is-invalid'],
    [{ company_code: 'demo01', login: 'owner', password: 'Wrong-password-1' }, 'authentication', 'invalid-credentials'],
    [{ email: 42, password: 'whatever1' }, 'email', 'invalid-type'],
  ];
  for (const [body, field, code] of cases) {
    const r = await server.call('POST', 'auth/login', { body });
    assert.equal(r.status, 422, JSON.stringify(body));
    assert.deepEqual(r.body.errors[field], [code], JSON.stringify(body));
  }
});

test('a suspended member cannot sign in with the company code, and a foreign company is refused', async () => {
  server.sql(
    "UPDATE memberships SET is_suspended = 1 WHERE user_id = (SELECT id FROM users WHERE login = 'manager')",
  );
  try {
    const r = await server.call('POST', 'auth/login', {
      body: { company_code: 'demo01', login: 'manager', password: server.password },
    });
    assert.deepEqual(r.body.errors.authentication, ['company-access-suspended']);
    const session = await signIn(server, demo.manager);
    assert.equal(session.company_id, null);
    const p = await server.call('GET', 'companies/my-permissions', { token: session.api_token, company: 1 });
    assert.equal(p.status, 403);
    assert.equal(p.body.message, 'company-access-suspended');
  } finally {
    server.sql('UPDATE memberships SET is_suspended = 0');
  }
});

test('repeated wrong passwords for one account are throttled', async () => {
  let last;
  for (let i = 0; i < 11; i++) {
    last = await server.call('POST', 'auth/login', { body: { email: demo.worker, password: `Wrong-pass-${i}` } });
  }
  assert.equal(last.status, 429);
  assert.equal(last.body.message, 'too-many-attempts');
  // Even the right password waits for the window to pass.
  const r = await server.call('POST', 'auth/login', { body: { email: demo.worker, password: server.password } });
  assert.equal(r.status, 429);
});

test('bad and missing tokens are refused; sign-out ends the session', async () => {
  const none = await server.call('GET', 'companies');
  assert.equal(none.status, 401);
  const bad = await server.call('POST', 'auth/verify-session', { body: { api_token: 'f'.repeat(64) } });
  assert.equal(bad.status, 401);
  assert.deepEqual(bad.body.errors.api_token, ['invalid-token']);
  const s = await signIn(server, demo.owner);
  assert.equal((await server.call('POST', 'auth/logout', { token: s.api_token })).status, 200);
  assert.equal((await server.call('POST', 'auth/verify-session', { body: { api_token: s.api_token } })).status, 401);
});

test('password reset: request, code from the outbox, verify, reset, sign in with the new password', async () => {
  const email = demo.manager;
  const requested = await server.call('POST', 'auth/password/request-reset', { body: { email } });
  assert.equal(requested.status, 200);
  // Unknown addresses get the same answer and no mail.
  const unknown = await server.call('POST', 'auth/password/request-reset', { body: { email: 'ghost@x.test' } });
  assert.equal(unknown.status, 200);
  assert.equal(server.outbox('ghost@x.test').length, 0);

  const mails = server.outbox(email).filter((m) => m.kind === 'password-reset');
  const code = mails.at(-1).data.code;
  assert.match(code, /^\d{6}$/);
  assert.equal(server.sql(`SELECT COUNT(*) FROM password_resets WHERE code_hash LIKE '%${code}%'`), '0');

  const wrong = await server.call('POST', 'auth/password/verify-code', { body: { email, code: code === '000000' ? '111111' : '000000' } });
  assert.deepEqual(wrong.body.errors.code, ['invalid-verification-code']);
  const missing = await server.call('POST', 'auth/password/verify-code', { body: { email, code: ' ' } });
  assert.deepEqual(missing.body.errors.code, ['code-is-required']);
  const ok = await server.call('POST', 'auth/password/verify-code', { body: { email, code } });
  assert.equal(ok.status, 200);

  const mismatch = await server.call('POST', 'auth/password/reset', {
    body: { email, code, password: 'New-secret-1', password_confirmation: 'New-secret-2' },
  });
  assert.deepEqual(mismatch.body.errors.password_confirmation, ['password-confirmation-does-not-match']);
  const reset = await server.call('POST', 'auth/password/reset', {
    body: { email, code, password: 'New-secret-1', password_confirmation: 'New-secret-1' },
  });
  assert.equal(reset.status, 200);
  // The code is spent (and answers like any other wrong code).
  const again = await server.call('POST', 'auth/password/reset', {
    body: { email, code, password: 'New-secret-2', password_confirmation: 'New-secret-2' },
  });
  assert.deepEqual(again.body.errors.code, ['invalid-verification-code']);

  const old = await server.call('POST', 'auth/login', { body: { email, password: server.password } });
  assert.equal(old.status, 422);
  const fresh = await server.call('POST', 'auth/login', { body: { email, password: 'New-secret-1' } });
  assert.equal(fresh.status, 200);
  const summary = await server.call('GET', 'user/security', { token: fresh.body.api_token });
  assert.equal(summary.body.password_changed_at_is_exact, true);
});

test('a reset request dies after five wrong codes', async () => {
  const email = demo.owner;
  await server.call('POST', 'auth/password/request-reset', { body: { email } });
  const code = server.outbox(email).at(-1).data.code;
  const wrongCode = code === '123456' ? '654321' : '123456';
  for (let i = 0; i < 5; i++) {
    await server.call('POST', 'auth/password/verify-code', { body: { email, code: wrongCode } });
  }
  const r = await server.call('POST', 'auth/password/verify-code', { body: { email, code } });
  assert.deepEqual(r.body.errors.code, ['expired-verification-code-please-try-again']);
});

test('forced password change: every call but the allowed set answers 403 until it is done', async () => {
  const s = await signIn(server, demo.owner);
  server.sql(`UPDATE users SET must_change_password = 1 WHERE email = '${demo.owner}'`);
  const gated = [
    ['GET', 'companies'],
    ['GET', 'companies/my-permissions'],
    ['GET', 'general/app-data'],
  ];
  for (const [method, path] of gated) {
    const r = await server.call(method, path, { token: s.api_token, company: s.company_id });
    assert.equal(r.status, 403, path);
    assert.equal(r.body.message, 'password-change-required', path);
  }
  const verify = await server.call('POST', 'auth/verify-session', { body: { api_token: s.api_token } });
  assert.equal(verify.status, 200);
  assert.equal(verify.body.must_change_password, true);

  const weak = await server.call('PUT', 'user/security/password/initial', {
    token: s.api_token,
    body: { password: 'alllowercase1', password_confirmation: 'alllowercase1' },
  });
  assert.deepEqual(weak.body.errors.password, ['password-must-contain-upper-and-lower-case']);
  const same = await server.call('PUT', 'user/security/password/initial', {
    token: s.api_token,
    body: { password: server.password, password_confirmation: server.password },
  });
  assert.deepEqual(same.body.errors.password, ['new-password-must-differ']);
  const ok = await server.call('PUT', 'user/security/password/initial', {
    token: s.api_token,
    body: { password: 'Żółty-kot-9', password_confirmation: 'Żółty-kot-9' },
  });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.user.must_change_password, false);
  assert.equal((await server.call('GET', 'companies', { token: s.api_token })).status, 200);
  // The security summary dates the change.
  const summary = await server.call('GET', 'user/security', { token: s.api_token });
  assert.equal(summary.body.password_changed_at_is_exact, true);
  const twice = await server.call('PUT', 'user/security/password/initial', {
    token: s.api_token,
    body: { password: 'Another-pass-9', password_confirmation: 'Another-pass-9' },
  });
  assert.equal(twice.body.message, 'password-change-not-required');
  const signIn2 = await server.call('POST', 'auth/login', { body: { email: demo.owner, password: 'Żółty-kot-9' } });
  assert.equal(signIn2.status, 200);
});

test('invitation: lookup, sign-up into the company, reuse refused', async () => {
  execFileSync(serverBin(), ['invite', '--db', server.db, '--company', 'demo01', '--email', 'new.hire@demo.kelvane.test',
    '--role', 'Worker', '--first-name', 'Nina', '--last-name', 'Nowak']);
  const code = server.outbox('new.hire@demo.kelvane.test').at(-1).data.code;
  const info = await server.call('GET', `auth/register/${code}`);
  assert.equal(info.status, 200);
  assert.deepEqual(
    { email: info.body.email, company_name: info.body.company_name, requires_activation: info.body.requires_activation },
    { email: 'new.hire@demo.kelvane.test', company_name: 'Demo Workshop', requires_activation: false },
  );
  assert.equal((await server.call('GET', 'auth/register/not-a-code')).body.message, 'invalid-token');

  const base = { token: code, first_name: 'Nina', last_name: 'Nowak', email: 'new.hire@demo.kelvane.test' };
  const bad = await server.call('POST', 'auth/register', {
    body: { ...base, first_name: '', password: 'Secret-123', password_confirmation: 'Secret-124' },
  });
  assert.deepEqual(bad.body.errors.first_name, ['first-name-is-required']);
  assert.deepEqual(bad.body.errors.password_confirmation, ['password-confirmation-does-not-match']);
  const other = await server.call('POST', 'auth/register', {
    body: { ...base, email: 'someone.else@x.test', password: 'Secret-123', password_confirmation: 'Secret-123' },
  });
  assert.equal(other.status, 422);

  const r = await server.call('POST', 'auth/register', {
    body: { ...base, password: 'Secret-123', password_confirmation: 'Secret-123' },
  });
  assert.equal(r.status, 201);
  assert.equal(r.body.user.email, 'new.hire@demo.kelvane.test');
  const perms = await server.call('GET', 'companies/my-permissions', { token: r.body.api_token, company: r.body.company_id });
  assert.equal(perms.body.role.name, 'Worker');

  const reuse = await server.call('POST', 'auth/register', {
    body: { ...base, password: 'Secret-123', password_confirmation: 'Secret-123' },
  });
  assert.deepEqual(reuse.body.errors.token, ['invitation-already-accepted']);
  const taken = await server.call('POST', 'auth/check-email', { body: { email: 'new.hire@demo.kelvane.test' } });
  assert.deepEqual(taken.body.errors.email, ['email-already-taken']);
  const free = await server.call('POST', 'auth/check-email', { body: { email: 'free@demo.kelvane.test' } });
  assert.equal(free.status, 200);
});

test('an emergency code replaces the mailed code in the reset flow, once', async () => {
  const email = demo.worker;
  const uid = server.sql(`SELECT id FROM users WHERE email = '${email}'`);
  const { createHash } = await import('node:crypto');
  const hash = createHash('sha256').update(`${uid}:K7M2P9QX`).digest('hex');
  server.sql(`INSERT INTO emergency_codes (user_id, code_hash, created_at) VALUES (${uid}, '${hash}', 0)`);
  const verify = await server.call('POST', 'auth/password/verify-code', { body: { email, code: ' k7m2-p9qx ' } });
  assert.equal(verify.status, 200);
  const body = { email, code: 'K7M2-P9QX', password: 'Emergency-1', password_confirmation: 'Emergency-1' };
  assert.equal((await server.call('POST', 'auth/password/reset', { body })).status, 200);
  const again = await server.call('POST', 'auth/password/reset', { body });
  assert.deepEqual(again.body.errors.code, ['invalid-verification-code']);
});
