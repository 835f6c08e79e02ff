import { test, expect, demo } from './support/test';
import type { Page } from '@playwright/test';

async function signIn(page: Page, email: string, password: string) {
  await page.goto('/sign-in');
  await page.locator('[data-test="tab-email"]').click();
  await page.locator('#sign-in-email').fill(email);
  await page.locator('#sign-in-password').fill(password);
  await page.locator('[data-test="sign-in-submit"]').click();
  await expect(page).not.toHaveURL(/sign-in/);
}

test('a signed-out visitor is sent to sign-in', async ({ page }) => {
  await page.goto('/orders');
  await expect(page).toHaveURL(/\/sign-in$/);
});

test('unknown paths land on the not-found page', async ({ page }) => {
  await page.goto('/no/such/page');
  await expect(page).toHaveURL(/\/404$/);
  await expect(page.getByText("We can't find that page.")).toBeVisible();
});

test('a user without a module right lands on the fallback', async ({ page, server }) => {
  await signIn(page, demo.worker.email, server.password);
  await page.goto('/customers');
  await expect(page).not.toHaveURL(/\/customers$/);
});

test('a page of a module not built yet says so', async ({ page, server }) => {
  await signIn(page, demo.owner.email, server.password);
  await page.goto('/rentals/calendar');
  await expect(page.locator('[data-test="not-available"]')).toBeVisible();
});
