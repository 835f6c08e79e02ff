// kill -9 in the middle of a burst of writes: the database must come back
// intact with every write the server acknowledged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { startServer, signIn, demo, serverBin } from './server_harness.mjs';

test('acknowledged writes survive kill -9 and the database stays consistent', async () => {
  const first = await startServer();
  const { dir, db, password } = first;
  try {
    const owner = await signIn(first, demo.owner);
    const acknowledged = [];
    let stop = false;
    const writer = async (n) => {
      for (let i = 0; !stop; i++) {
        const name = `Crash ${n}-${i}`;
        try {
          const r = await first.call('POST', 'companies/roles', {
            token: owner.api_token,
            company: owner.company_id,
            body: { name, permissions: { orders: ['view'] }, is_default: i % 5 === 0 },
          });
          if (r.status === 201) acknowledged.push(name);
        } catch {
          return; // the connection died with the server
        }
      }
    };
    const writers = Array.from({ length: 16 }, (_, n) => writer(n));
    await new Promise((r) => setTimeout(r, 1500));
    first.child.kill('SIGKILL');
    stop = true;
    await Promise.all(writers);
    await new Promise((r) => first.child.exitCode !== null || first.child.signalCode ? r() : first.child.once('exit', r));
    assert.ok(acknowledged.length > 20, `only ${acknowledged.length} writes before the kill`);

    assert.equal(execFileSync(serverBin(), ['check-db', '--db', db], { encoding: 'utf8' }).trim(), 'ok');

    const second = await startServer({ dir, env: { KELVANE_DEMO_PASSWORD: password } });
    try {
      const roles = await second.call('GET', 'companies/roles', { token: owner.api_token, company: owner.company_id });
      assert.equal(roles.status, 200);
      const names = new Set(roles.body.map((r) => r.name));
      const lost = acknowledged.filter((n) => !names.has(n));
      assert.deepEqual(lost, []);
      // One default role per company, whatever moment the kill hit.
      assert.ok(roles.body.filter((r) => r.is_default).length <= 1);
      assert.equal(second.sql('PRAGMA foreign_key_check'), '');
    } finally {
      await second.stop({ keep: true });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
