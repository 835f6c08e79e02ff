// The materials form against a stubbed provider: which call it makes, one call per
// press, and the server's field errors shown at their fields.
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { inventoryProvider } from '../inventory.provider'
import type { InventoryItem } from '../inventory.types'
import AddEditMaterialsModal from './AddEditMaterialsModal.vue'

vi.mock('@/core/toast', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn(), show: vi.fn() },
}))

const types = [
  { id: 3, name: 'Drewno', slug: 'drewno', color: null, sort_order: 0 },
  { id: 5, name: 'Płyta', slug: 'plyta', color: null, sort_order: 1 },
]

function mountForm(item: InventoryItem | null = null) {
  const pinia = createPinia()
  setActivePinia(pinia)
  return mount(AddEditMaterialsModal, {
    props: { item },
    global: { plugins: [pinia], stubs: { teleport: true } },
  })
}

describe('materials form', () => {
  beforeEach(() => {
    vi.restoreAllMocks()
    vi.spyOn(inventoryProvider, 'types').mockResolvedValue(types as never)
  })

  it('adds once however often it is pressed, with the chosen types', async () => {
    let finish: (v: { id: number }) => void = () => {}
    const add = vi.spyOn(inventoryProvider, 'addMaterial').mockReturnValue(new Promise((resolve) => (finish = resolve)))
    const wrapper = mountForm()
    await flushPromises()
    await wrapper.get('[data-test="material-name"]').setValue('Sklejka 18')
    await wrapper.get('[data-test="material-quantity"]').setValue('4')
    await wrapper.get('#material-type-5').trigger('change')
    await wrapper.get('[data-test="material-save"]').trigger('click')
    await wrapper.get('[data-test="material-save"]').trigger('click')
    finish({ id: 1 })
    await flushPromises()
    expect(add).toHaveBeenCalledTimes(1)
    expect(add.mock.calls[0]![0]).toMatchObject({ id: null, name: 'Sklejka 18', quantity: 4, type_ids: [5] })
    expect(wrapper.emitted('saved')).toEqual([[true]])
  })

  it('stops on its own rules without calling the server', async () => {
    const add = vi.spyOn(inventoryProvider, 'addMaterial')
    const wrapper = mountForm()
    await flushPromises()
    await wrapper.get('[data-test="material-quantity"]').setValue('-2')
    await wrapper.get('[data-test="material-save"]').trigger('click')
    await flushPromises()
    expect(add).not.toHaveBeenCalled()
    expect(wrapper.get('[data-test="error-material-name"]').text()).toBe('Name is required')
    expect(wrapper.get('[data-test="error-material-quantity"]').text()).toBe('Quantity cannot be negative')
  })

  it('updates an item and shows the server field errors under their fields', async () => {
    const update = vi.spyOn(inventoryProvider, 'updateMaterial').mockRejectedValue({
      message: 'The given data was invalid.',
      status: 422,
      errors: { quantity: ['quantity.max'], 'type_ids.0': ['type_ids.*.exists'] },
    })
    const item = { id: 9, name: 'Blat', quantity: 2, types: [], price_currency: 'PLN' } as unknown as InventoryItem
    const wrapper = mountForm(item)
    await flushPromises()
    await wrapper.get('[data-test="material-save"]').trigger('click')
    await flushPromises()
    expect(update).toHaveBeenCalledWith(9, expect.objectContaining({ id: 9, name: 'Blat', quantity: 2 }))
    expect(wrapper.get('[data-test="error-material-quantity"]').text()).toBe('Quantity exceeds the maximum value')
    expect(wrapper.get('[data-test="error-material-types"]').text()).toBe('The selected material type does not exist')
    expect(wrapper.emitted('saved')).toBeUndefined()
  })
})
