// Starts a real kelvane-server on a free loopback port with a fresh database and
// the demo seed; used by the live-event tests and the fan-out benchmark.
import { randomBytes } from 'node:crypto';
import { call, signIn, startServer as startHarnessServer } from './server_harness.mjs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
// The unmodified package, in its node build.
export const Pusher = require('pusher-js');

export const APP_KEY = 'kelvane';

export async function startServer({ testHooks = true, extraEnv = {} } = {}) {
  const server = await startHarnessServer({
    args: ['--pusher-key', APP_KEY],
    env: {
      KELVANE_PUSHER_SECRET: randomBytes(24).toString('hex'),
      KELVANE_TEST_HOOKS: testHooks ? '1' : '0',
      ...extraEnv,
    },
  });
  return { ...server, port: Number(new URL(server.url).port) };
}

// The shared harness under the names these tests use.
export const api = (server, method, path, opts) => call(server, method, path, opts);
export { signIn };

// The client's own authoriser: JSON body, bearer token, no company header; a
// non-success status fails with "broadcasting/auth <status>".
export function jsonAuthorizer(server, getToken) {
  return {
    customHandler: async ({ socketId, channelName }, callback) => {
      try {
        const res = await fetch(`${server.url}/api/broadcasting/auth`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: `Bearer ${getToken()}` },
          body: JSON.stringify({ socket_id: socketId, channel_name: channelName }),
        });
        if (!res.ok) return callback(new Error(`broadcasting/auth ${res.status}`), null);
        callback(null, await res.json());
      } catch (e) {
        callback(e, null);
      }
    },
  };
}

export function connectPusher(server, channelAuthorization, options = {}) {
  return new Pusher(options.key ?? APP_KEY, {
    cluster: 'mt1',
    wsHost: '127.0.0.1',
    wsPort: server.port,
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
    channelAuthorization,
    ...options.extra,
  });
}

export function waitFor(emitter, event, timeoutMs = 5000) {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`timed out waiting for ${event}`)), timeoutMs);
    emitter.bind(event, function handler(data) {
      clearTimeout(timer);
      emitter.unbind(event, handler);
      ok(data);
    });
  });
}

// Resolves with "succeeded" or the subscription error of a channel.
export function subscription(channel, timeoutMs = 5000) {
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`no answer for ${channel.name}`)), timeoutMs);
    channel.bind('pusher:subscription_succeeded', () => {
      clearTimeout(timer);
      ok({ ok: true });
    });
    channel.bind('pusher:subscription_error', (error) => {
      clearTimeout(timer);
      ok({ ok: false, error });
    });
  });
}
