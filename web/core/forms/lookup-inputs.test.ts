import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import CompanyRegistryInput from './CompanyRegistryInput.vue'
import AddressAutocompleteInput from './AddressAutocompleteInput.vue'
import { resetRegistryLookupCache } from './use-registry-lookup'
import type { RegistryCompany } from './forms.types'

const toastWarning = vi.hoisted(() => vi.fn())
vi.mock('@/core/toast', () => ({ toast: { warning: toastWarning, error: vi.fn(), success: vi.fn(), info: vi.fn() } }))

const closed: RegistryCompany = {
  name: 'Zakład Ślusarski Wójcik',
  vat_id: '9571100001',
  regon_id: '472010004',
  address: 'ul. Piotrkowska 201',
  postal_code: '90-447',
  city: 'Łódź',
  country: 'PL',
  activity_end_date: '2023-06-30',
}

beforeEach(() => {
  vi.useFakeTimers()
  resetRegistryLookupCache()
  setActivePinia(createPinia())
})
afterEach(() => vi.useRealTimers())

describe('CompanyRegistryInput', () => {
  it('offers the found company, takes it with arrow down and Enter, and warns about a closed business', async () => {
    const fetcher = vi.fn().mockResolvedValue(closed)
    const w = mount(CompanyRegistryInput, {
      props: { modelValue: '', country: 'PL', fetcher },
      attachTo: document.body,
    })
    const input = w.get('input')
    await input.setValue('957-110-00-01')
    await vi.advanceTimersByTimeAsync(350)
    const box = w.get('[data-test="registry-suggestion"]')
    expect(box.text()).toContain('Zakład Ślusarski Wójcik')
    expect(box.text()).toContain('ul. Piotrkowska 201, 90-447 Łódź')
    expect(box.text()).toContain('Business closed')
    await input.trigger('keydown', { key: 'Enter' }) // nothing selected yet
    expect(w.emitted('fill')).toBeUndefined()
    await input.trigger('keydown', { key: 'ArrowDown' })
    await input.trigger('keydown', { key: 'Enter' })
    expect(w.emitted('fill')?.[0]?.[0]).toEqual({
      vat_id: '9571100001',
      name: 'Zakład Ślusarski Wójcik',
      regon_id: '472010004',
      address: 'ul. Piotrkowska 201',
      city: 'Łódź',
      zip_code: '90-447',
      country: 'PL',
    })
    expect(w.emitted('update:modelValue')?.at(-1)).toEqual(['9571100001'])
    expect(toastWarning).toHaveBeenCalledWith('Note: the registry reports the business ended on 30.06.2023', 6000)
    expect(w.find('[data-test="registry-box"]').exists()).toBe(false)
    w.unmount()
  })

  it('is a plain field outside Poland', async () => {
    const fetcher = vi.fn()
    const w = mount(CompanyRegistryInput, { props: { modelValue: '', country: 'DE', fetcher } })
    await w.get('input').setValue('5260250274')
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetcher).not.toHaveBeenCalled()
    expect(w.find('[data-test="registry-box"]').exists()).toBe(false)
  })
})

describe('AddressAutocompleteInput', () => {
  it('asks with the form country and the interface language and fills the form from a choice', async () => {
    const fetcher = vi.fn().mockResolvedValue([
      {
        display: 'Długa 5, 31-147 Kraków',
        address: 'Długa 5',
        city: 'Kraków',
        zip_code: '31-147',
        country_code: 'PL',
      },
    ])
    const w = mount(AddressAutocompleteInput, { props: { modelValue: '', country: 'PL', fetcher } })
    await w.get('input').setValue('Długa 5')
    await vi.advanceTimersByTimeAsync(350)
    expect(fetcher).toHaveBeenCalledWith({ query: 'Długa 5', country: 'PL', language: 'en' })
    await w.get('[data-test="address-suggestions"] button').trigger('click')
    expect(w.emitted('fill')?.[0]?.[0]).toEqual({
      address: 'Długa 5',
      city: 'Kraków',
      zip_code: '31-147',
      country: 'PL',
    })
  })
})
