import { ref } from 'vue'
import { apiGet } from '@/core/api'

export interface MarketplaceAccess {
  can_browse: boolean
  can_buy: boolean
  can_sell: boolean
  [field: string]: unknown
}

/** The selected company's marketplace access, loaded when first needed. */
export const marketplaceAccess = ref<MarketplaceAccess | null>(null)
let pending: Promise<MarketplaceAccess | null> | null = null

export function loadMarketplaceAccess(): Promise<MarketplaceAccess | null> {
  if (marketplaceAccess.value) return Promise.resolve(marketplaceAccess.value)
  if (pending) return pending
  pending = apiGet<MarketplaceAccess>('companies/marketplace/access')
    .then((answer) => {
      marketplaceAccess.value = answer
      return answer
    })
    .catch((error: unknown) => {
      console.error('Loading marketplace access failed', error)
      return null
    })
    .finally(() => {
      pending = null
    })
  return pending
}

export function setMarketplaceAccess(access: MarketplaceAccess | null): void {
  marketplaceAccess.value = access
}

export function clearMarketplaceAccess(): void {
  marketplaceAccess.value = null
  pending = null
}
