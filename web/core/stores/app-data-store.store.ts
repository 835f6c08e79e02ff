import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiGet } from '@/core/api'

export interface AppData {
  finances: { currencies: unknown[]; vatRates: unknown[]; paymentMethods: unknown[] }
  uploads: { maxFileSizeMb: number }
}

interface AppDataResponse {
  currencies?: unknown[]
  vat_rates?: unknown[]
  payment_methods?: unknown[]
  uploads?: { max_file_size_mb?: number }
}

export const DEFAULT_MAX_FILE_SIZE_MB = 10

/** Reference data: currencies, VAT rates, payment methods and the upload size limit. */
export const useAppDataStore = defineStore('app-data-store', () => {
  const appData = ref<AppData>({
    finances: { currencies: [], vatRates: [], paymentMethods: [] },
    uploads: { maxFileSizeMb: DEFAULT_MAX_FILE_SIZE_MB },
  })
  const isLoaded = ref(false)

  async function loadAppData(): Promise<void> {
    try {
      const data = await apiGet<AppDataResponse>('general/app-data')
      appData.value = {
        finances: {
          currencies: Array.isArray(data?.currencies) ? data.currencies : [],
          vatRates: Array.isArray(data?.vat_rates) ? data.vat_rates : [],
          paymentMethods: Array.isArray(data?.payment_methods) ? data.payment_methods : [],
        },
        uploads: { maxFileSizeMb: Number(data?.uploads?.max_file_size_mb) || DEFAULT_MAX_FILE_SIZE_MB },
      }
      isLoaded.value = true
    } catch (err) {
      console.error('[app-data] could not load reference data', err)
    }
  }

  return { appData, isLoaded, loadAppData }
})
