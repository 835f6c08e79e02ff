// The cut plan editor in Chromium against the real server: build a plan, pack it
// with two methods on the kernel, correct it by hand, store it, reopen it, export.
import { readFileSync } from 'node:fs'
import { test, expect } from './support/test'
import type { Page } from '@playwright/test'

test.use({ locale: 'pl-PL', timezoneId: 'Europe/Warsaw' })
test.setTimeout(240_000)

const tid = (page: Page, id: string) => page.locator(`[data-test="${id}"]`)

async function openEditor(page: Page) {
  await page.evaluate(() => localStorage.setItem('app-locale', 'pl-PL'))
  await page.goto('/cute-plan-kelvane/edytor')
  await expect(tid(page, 'cute-plan-editor')).toBeVisible()
  await expect(tid(page, 'cute-plan-loader')).toHaveCount(0)
}

test('build, pack twice, correct by hand, save, reopen and export a cut plan', async ({ page, signedIn }) => {
  await signedIn('owner', { waitForCompany: true })
  await openEditor(page)

  // A sheet and a part of our own, packed on the kernel.
  await tid(page, 'sheet-name').fill('Płyta testowa')
  await tid(page, 'sheet-w').fill('1000')
  await tid(page, 'sheet-h').fill('500')
  await tid(page, 'add-sheet').click()
  await expect(tid(page, 'stock-entry')).toHaveCount(1)
  await tid(page, 'tab-parts').click()
  await tid(page, 'add-rect').click()
  await tid(page, 'part-w').fill('300')
  await tid(page, 'part-h').fill('200')
  await tid(page, 'part-done').click()
  await tid(page, 'run-packing').click()
  await expect(tid(page, 'project-summary')).toHaveText('1 płyt · 1/1 elem. · odpad 88.0%')

  // Drag the piece into the free part of the sheet, then undo the move.
  const piece = tid(page, 'sheet-piece').first()
  const box = (await piece.boundingBox())!
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.down()
  await page.mouse.move(box.x + box.width / 2 + box.width, box.y + box.height / 2 + box.height / 2, { steps: 8 })
  await page.mouse.up()
  await expect(page.getByText('poprawiona ręcznie', { exact: false }).first()).toBeVisible()
  const moved = (await piece.boundingBox())!
  expect(moved.x).toBeGreaterThan(box.x + box.width / 2)
  await tid(page, 'undo').click()
  await expect(page.locator('[data-sheet-drawing="true"]')).not.toContainText('poprawiona ręcznie')
  expect((await piece.boundingBox())!.x).toBeCloseTo(box.x, 0)

  // The sample plan with two methods shows the kernel's figures.
  await tid(page, 'load-demo').click()
  await expect(tid(page, 'project-summary')).toHaveText('3 płyt · 37/39 elem. · odpad 25.5%')
  await expect(tid(page, 'cost-total')).toHaveText('820,12 zł')
  await expect(tid(page, 'unfit-box')).toContainText('Cokół')
  await tid(page, 'strategy').selectOption('maxrects-baf')
  await tid(page, 'run-packing').click()
  await expect(tid(page, 'project-summary')).toHaveText('3 płyt · 39/39 elem. · odpad 22.8%')

  // Save under a name of our own; the address gets the plan's id.
  const name = `Rozkrój e2e ${Date.now()}`
  await tid(page, 'project-name').fill(name)
  await tid(page, 'project-name').blur()
  await tid(page, 'save-plan').click()
  await expect(page).toHaveURL(/\/cute-plan-kelvane\/edytor\/\d+$/)

  // Its offcuts go to inventory once: afterwards nothing is pending.
  await expect(tid(page, 'send-remnants')).toBeEnabled()
  await tid(page, 'send-remnants').click()
  await expect(tid(page, 'remnants-reason')).toHaveText('Wszystkie resztki są już w magazynie')
  await expect(tid(page, 'send-remnants')).toBeDisabled()

  // Exports: the layout list and the sheet picture.
  await tid(page, 'tab-all').click()
  await tid(page, 'sheet-tab').first().click()
  await tid(page, 'export-menu').click()
  const csvDownload = page.waitForEvent('download')
  await tid(page, 'export-layout').click()
  const csv = await csvDownload
  expect(csv.suggestedFilename()).toBe(`${name}-rozkroj.csv`)
  const csvText = readFileSync((await csv.path())!, 'utf8')
  expect(csvText.split('\n')[0]).toBe('plyta;nazwa_plyty;element;szt;x;y;szer;wys;obrot;obrzeze;ksztalt;obrys')
  expect(csvText.trim().split('\n')).toHaveLength(40)

  await tid(page, 'export-menu').click()
  const pngDownload = page.waitForEvent('download')
  await tid(page, 'export-png').click()
  const png = await pngDownload
  expect(png.suggestedFilename()).toBe(`${name}-plyta-1.png`)
  const bytes = readFileSync((await png.path())!)
  expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG')
  expect(bytes.length).toBeGreaterThan(10_000)

  // Reopen from the list of plans.
  await page.goto('/cute-plans')
  await tid(page, 'plans-search').fill(name)
  await tid(page, 'plans-search').press('Enter')
  await expect(tid(page, 'plan-card')).toHaveCount(1)
  await expect(tid(page, 'plan-card').locator('svg')).toBeVisible()
  await tid(page, 'plan-card').click()
  await expect(tid(page, 'project-summary')).toHaveText('3 płyt · 39/39 elem. · odpad 22.8%')
  await expect(tid(page, 'project-name')).toHaveValue(name)
})
