// @vitest-environment node
// Saving a plan: POST then PUT, the conflict of two editors, save as new.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { createPinia, setActivePinia } from 'pinia'
import { effectScope, nextTick } from 'vue'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { loadNest, type NestKernel } from '../nest/nest'
import { createCutePlanEngine } from '../engine/engine'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { cutePlanProvider } from '../cute-plan.provider'
import { usePlanStorage } from './use-plan-storage'

vi.mock('@/core/toast', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn(), show: vi.fn() },
}))

let kernel: NestKernel
beforeAll(async () => {
  kernel = await loadNest(readFileSync(fileURLToPath(new URL('../nest/kelvane-nest.wasm', import.meta.url))))
})
beforeEach(() => {
  setActivePinia(createPinia())
  const perms = usePermissionsStore()
  perms.$patch({ isOwner: true, isLoaded: true })
  vi.restoreAllMocks()
})

const record = (id: number, version: number) => ({
  id,
  version,
  customer: { id: 7, name: 'Jan Kowalski', first_name: null, last_name: null },
  order: null,
  quote: null,
})

// Stopped after each test, so no engine's late work (autosave) runs into the next one.
const scopes: ReturnType<typeof effectScope>[] = []
afterEach(() => {
  for (const s of scopes.splice(0)) s.stop()
})

function setup() {
  const engine = createCutePlanEngine({
    finalize: (r) => kernel.finalize(r),
    pack: async (r) => kernel.pack(r),
    notify: () => undefined,
  })
  const scope = effectScope()
  scopes.push(scope)
  const storage = scope.run(() => usePlanStorage(engine))!
  return { engine, storage }
}

describe('plan storage', () => {
  it('posts a new plan, then puts it with the version it got; save as new posts again without the sent offcuts', async () => {
    const { engine, storage } = setup()
    await engine.loadDemo()
    engine.markRemnantsExported(engine.remnants.value.slice(0, 2))
    const create = vi.spyOn(cutePlanProvider, 'create').mockResolvedValue(record(41, 1) as never)
    const update = vi.spyOn(cutePlanProvider, 'update').mockResolvedValue(record(41, 2) as never)

    expect(await storage.savePlan()).toBe(true)
    expect(create).toHaveBeenCalledTimes(1)
    const body = create.mock.calls[0][0]
    expect(body).toMatchObject({
      name: 'Przykład: szafki kuchenne',
      part_count: 39,
      sheet_count: 3,
      primary_material: 'wood',
      primary_sheet_size: '2800×2070',
      version: null,
    })
    expect(body.total_cost.toFixed(2)).toBe('820.12')
    expect(engine.planId.value).toBe(41)
    expect(engine.links.value.customerName).toBe('Jan Kowalski')

    expect(await storage.savePlan()).toBe(true)
    expect(update).toHaveBeenCalledWith(41, expect.objectContaining({ version: 1 }))
    expect(engine.planVersion.value).toBe(2)

    create.mockResolvedValue(record(42, 1) as never)
    expect(await storage.saveAsNewPlan()).toBe(true)
    expect(create).toHaveBeenCalledTimes(2)
    expect(create.mock.calls[1][0].payload.exportedRemnants).toEqual([])
    expect(engine.pendingRemnants.value).toHaveLength(engine.remnants.value.length)
  })

  it('a save refused as edited elsewhere keeps the work and stops autosave until the user decides', async () => {
    vi.useFakeTimers()
    const { engine, storage } = setup()
    engine.addStockFromForm()
    engine.planId.value = 5
    engine.planVersion.value = 3
    const update = vi.spyOn(cutePlanProvider, 'update').mockRejectedValue({
      isAxiosError: true,
      message: 'x',
      response: {
        status: 409,
        data: { message: 'cute-plan-edited-elsewhere', errors: { version: 4, updated_by: 'Anna Nowak' } },
      },
    })
    expect(await storage.savePlan()).toBe(false)
    expect(storage.conflict.value).toEqual({ version: 4, updatedBy: 'Anna Nowak' })
    expect(engine.stock.value).toHaveLength(1)
    update.mockClear()
    engine.addStockFromForm()
    await nextTick()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(update).not.toHaveBeenCalled()
    vi.useRealTimers()
  })

  it('autosaves a stored plan a few seconds after the last change', async () => {
    vi.useFakeTimers()
    const { engine, storage } = setup()
    engine.planId.value = 9
    engine.planVersion.value = 1
    const update = vi.spyOn(cutePlanProvider, 'update').mockResolvedValue(record(9, 2) as never)
    engine.addStockFromForm()
    await nextTick()
    engine.addStockFromForm()
    await nextTick()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(update).toHaveBeenCalledTimes(1)
    expect(storage.dirty.value).toBe(false)
    vi.useRealTimers()
  })
})
