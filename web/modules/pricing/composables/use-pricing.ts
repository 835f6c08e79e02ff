import { useAppDataStore } from '@/core/stores/app-data-store.store'
import { money, toNumber, type MoneyInput } from '@/core/money'

interface VatRateEntry {
  key?: unknown
  rate?: unknown
}

/**
 * VAT arithmetic over the application data's VAT rates (entries `key`, `rate`
 * with the rate as a fraction). Computed exactly and never rounded; callers
 * round only when they format.
 */
export function usePricing() {
  const appData = useAppDataStore()

  function getVatRateByKey(key: string | null | undefined): number {
    const entries = appData.appData.finances.vatRates as VatRateEntry[]
    const entry = entries.find((e) => e && String(e.key) === String(key))
    const rate = entry?.rate
    return typeof rate === 'number' && Number.isFinite(rate) ? rate : 0
  }

  function getGrossPrice(price: MoneyInput = 0, vatKey?: string | null, quantity: MoneyInput = 1): number {
    const p = money(price)
    if (p.isZero()) return 0
    return toNumber(p.times(money(1).plus(money(getVatRateByKey(vatKey)))).times(money(quantity)))
  }

  function getVatAmount(price: MoneyInput = 0, vatKey?: string | null, quantity: MoneyInput = 1): number {
    const p = money(price)
    if (p.isZero()) return 0
    return toNumber(p.times(money(getVatRateByKey(vatKey))).times(money(quantity)))
  }

  return { getVatRateByKey, getGrossPrice, getVatAmount }
}
