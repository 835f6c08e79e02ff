import { defineStore } from 'pinia'
import { ref } from 'vue'
import { defaultDraft, type QuotationDraft } from '../utils/wizard-logic'

/** The wizard's draft; other screens may fill it before opening the wizard with `fromOffer`. */
export const useQuotationCreatorStore = defineStore('quotation-creator-store', () => {
  const quotation = ref<QuotationDraft>(defaultDraft())
  const previews = ref<string[]>([])
  const validation = ref<Record<string, string>>({})
  const serverErrors = ref<Record<string, string>>({})

  function reset() {
    quotation.value = defaultDraft()
    previews.value = []
    validation.value = {}
    serverErrors.value = {}
  }

  interface OfferPrefill {
    offer: { id: number; price?: unknown; price_currency?: string | null }
    request: {
      id: number
      title: string
      description?: string | null
      budget_currency?: string | null
      email?: string | null
      phone?: string | null
      phone_code?: string | null
      city?: string | null
      country?: string | null
      address?: string | null
      company?: { name?: string | null; phone?: string | null; phone_code?: string | null } | null
    }
  }

  function prefillFromWorkRequestOffer({ offer, request }: OfferPrefill) {
    reset()
    const q = quotation.value
    q.title = `Wycena — ${request.title}`
    q.description = request.description ?? ''
    q.currency = offer.price_currency || request.budget_currency || 'PLN'
    q.customer = {
      ...q.customer,
      name: request.company?.name ?? '',
      email: request.email ?? '',
      phone: request.phone ?? request.company?.phone ?? '',
      phone_code: request.phone_code ?? request.company?.phone_code ?? '',
      city: request.city ?? '',
      country: request.country ?? '',
      address: request.address ?? '',
      is_company: true,
    }
    const price = Number(offer.price)
    q.items = [
      {
        name: request.title,
        quantity: 1,
        price: Number.isFinite(price) ? price : null,
        vat_rate: 'VAT_23',
        unit: null,
        discount_percent: null,
        margin_percent: null,
      },
    ]
    q.work_request_offer_id = offer.id
    q.work_request_id = request.id
  }

  return { quotation, previews, validation, serverErrors, reset, prefillFromWorkRequestOffer }
})

export type { QuotationDraft }
