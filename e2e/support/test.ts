import { test as base, expect } from '@playwright/test';
import { startServer, type RunningServer } from './server';

export const demo = {
  owner: { email: 'owner@demo.kelvane.test', login: 'owner' },
  manager: { email: 'manager@demo.kelvane.test', login: 'manager' },
  worker: { email: 'worker@demo.kelvane.test', login: 'worker' },
  companyCode: 'DEMO01',
  secondCompanyCode: 'DEMO02',
};

// One real server per worker; baseURL points at it, so page.goto('/sign-in') works.
export const test = base.extend<object, { server: RunningServer }>({
  server: [
    // Playwright reads the fixture's dependencies from this destructuring pattern.
    // eslint-disable-next-line no-empty-pattern
    async ({}, use) => {
      const server = await startServer();
      await use(server);
      await server.stop();
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ server }, use) => use(server.url),
});

export { expect, startServer };
