import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { useAppDataStore } from '@/core/stores/app-data-store.store'
import { usePricing } from './use-pricing'

describe('usePricing', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    useAppDataStore().appData.finances.vatRates = [
      { key: '23', rate: 0.23 },
      { key: '8', rate: 0.08 },
      { key: 'np', rate: null },
    ]
  })

  it('works VAT out exactly from the application data', () => {
    const { getVatRateByKey, getGrossPrice, getVatAmount } = usePricing()
    expect(getVatRateByKey('23')).toBe(0.23)
    expect(getVatRateByKey('np')).toBe(0)
    expect(getVatRateByKey('unknown')).toBe(0)
    // 0.1 × 1.23 × 3 is 0.369 exactly, not 0.36900000000000005.
    expect(getGrossPrice(0.1, '23', 3)).toBe(0.369)
    expect(getVatAmount(19.99, '8', 2)).toBe(3.1984)
    expect(getGrossPrice(100, 'unknown')).toBe(100)
    expect(getGrossPrice(0, '23', 5)).toBe(0)
    expect(getGrossPrice(undefined, '23')).toBe(0)
  })
})
