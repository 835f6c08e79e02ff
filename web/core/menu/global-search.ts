import { shallowRef } from 'vue'

export const SEARCH_DEBOUNCE_MS = 1000
export const SEARCH_MIN_CHARS = 2

export interface SearchItem {
  id: number | string
  folder_id?: number | string | null
  [field: string]: unknown
}

export interface SearchCategory {
  label: string
  total_count: number
  items: SearchItem[]
}

export interface SearchAnswer {
  total_count: number
  query: string
  categories: Record<string, SearchCategory>
}

interface CategoryRoute {
  route: string
  param: string
  title: string[]
  subtitle: string[]
  icon: string
}

export const SEARCH_CATEGORIES: Record<string, CategoryRoute> = {
  inventory_items: {
    route: 'view-inventory-item-page',
    param: 'itemId',
    title: ['name'],
    subtitle: ['sku', 'listing_number', 'location'],
    icon: 'bi bi-boxes',
  },
  quotes: {
    route: 'quote-page',
    param: 'quoteId',
    title: ['name'],
    subtitle: ['reference_number'],
    icon: 'bi bi-file-earmark-text',
  },
  customers: {
    route: 'customer-page',
    param: 'customerId',
    title: ['name'],
    subtitle: ['email', 'phone'],
    icon: 'bi bi-people',
  },
  boards: {
    route: 'board-page',
    param: 'boardId',
    title: ['title'],
    subtitle: ['description'],
    icon: 'bi bi-columns-gap',
  },
  board_cards: {
    route: 'board-page',
    param: 'boardId',
    title: ['title'],
    subtitle: ['label', 'due_date'],
    icon: 'bi bi-card-text',
  },
  work_requests: {
    route: 'work-request-page',
    param: 'workRequestId',
    title: ['title'],
    subtitle: ['status', 'urgency', 'city'],
    icon: 'bi bi-briefcase',
  },
  renting_equipment: {
    route: 'view-renting-equipment-page',
    param: 'equipmentId',
    title: ['name'],
    subtitle: ['category', 'status'],
    icon: 'bi bi-truck-flatbed',
  },
  renting_reservations: {
    route: 'view-renting-rental-page',
    param: 'rentalId',
    title: ['reservation_number'],
    subtitle: ['customer_name'],
    icon: 'bi bi-calendar-check',
  },
  wholesale_products: {
    route: 'wholesale-item-page',
    param: 'itemId',
    title: ['name'],
    subtitle: ['sku', 'status'],
    icon: 'bi bi-bricks',
  },
  wholesale_orders: {
    route: 'wholesale-order-view-page',
    param: 'orderId',
    title: ['order_number'],
    subtitle: ['customer_name', 'total', 'currency'],
    icon: 'bi bi-receipt',
  },
  maintenance_assets: {
    route: 'maintenance-asset-view',
    param: 'assetId',
    title: ['name'],
    subtitle: ['asset_number', 'serial_number', 'kind'],
    icon: 'bi bi-gear',
  },
  maintenance_tasks: {
    route: 'maintenance-task-view',
    param: 'taskId',
    title: ['title'],
    subtitle: ['status', 'priority'],
    icon: 'bi bi-wrench',
  },
  labels: {
    route: 'label-detail-page',
    param: 'labelId',
    title: ['title', 'code'],
    subtitle: ['code', 'label_format'],
    icon: 'bi bi-upc',
  },
  files: {
    route: 'files-manager-folder-page',
    param: 'folderId',
    title: ['name', 'original_name'],
    subtitle: ['original_name'],
    icon: 'bi bi-file-earmark',
  },
  sale_listings: {
    route: 'inventory-sales-page',
    param: 'listingId',
    title: ['title'],
    subtitle: ['listing_number', 'price', 'price_currency'],
    icon: 'bi bi-tag',
  },
  pricing_calculations: {
    route: 'calculation-edit-page',
    param: 'calculationId',
    title: ['name'],
    subtitle: ['status', 'total_net', 'currency'],
    icon: 'bi bi-calculator',
  },
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim())

export function searchItemTitle(category: string, item: SearchItem): string {
  const fields = SEARCH_CATEGORIES[category]?.title ?? ['name', 'title']
  for (const f of fields) if (text(item[f])) return text(item[f])
  return `#${item.id}`
}

/** Formats a record's phone number; the calling code may be missing. */
export type PhoneFormat = (callingCode: unknown, number: string) => string

export function searchItemSubtitle(category: string, item: SearchItem, formatPhone?: PhoneFormat): string {
  return (SEARCH_CATEGORIES[category]?.subtitle ?? [])
    .map((f) => {
      const value = text(item[f])
      return f === 'phone' && value && formatPhone ? formatPhone(item.phone_code, value) : value
    })
    .filter(Boolean)
    .join(' · ')
}

/**
 * Phone numbers as people write them: "+48 601 234 567" with a calling code, else
 * grouped as a Polish national number when it is one, else as stored. The number
 * library loads with the first results, not with the header.
 */
export function usePhoneFormatter() {
  const format = shallowRef<PhoneFormat | undefined>()
  void Promise.all([import('@/core/format/phone'), import('libphonenumber-js/min')])
    .then(([{ formatPhoneNumber }, { parsePhoneNumberFromString }]) => {
      format.value = (code, number) => {
        if (code !== null && code !== undefined && String(code).trim() !== '')
          return formatPhoneNumber(String(code), number)
        const parsed = parsePhoneNumberFromString(number, 'PL')
        if (!parsed?.isValid()) return number
        return number.trim().startsWith('+') ? parsed.formatInternational() : parsed.formatNational()
      }
    })
    .catch((error: unknown) => console.error('Loading the phone formatter failed', error))
  return format
}

/** Where an item leads, or null for a category the client does not know. */
export function searchItemTarget(category: string, item: SearchItem) {
  const def = SEARCH_CATEGORIES[category]
  if (!def) return null
  const value = category === 'files' && item.folder_id != null ? item.folder_id : item.id
  return { name: def.route, params: { [def.param]: String(value) } }
}

/** Debounced search where only the newest answer counts. */
export function createSearchRunner(
  fetcher: (q: string) => Promise<SearchAnswer>,
  onResult: (answer: SearchAnswer | null, pending: boolean) => void,
) {
  let timer: ReturnType<typeof setTimeout> | undefined
  let sequence = 0
  function input(raw: string): void {
    clearTimeout(timer)
    const q = raw.trim()
    const ticket = ++sequence
    if (q.length < SEARCH_MIN_CHARS) {
      onResult(null, false)
      return
    }
    onResult(null, true)
    timer = setTimeout(() => {
      fetcher(q)
        .then((answer) => {
          if (ticket === sequence) onResult(answer, false)
        })
        .catch((error: unknown) => {
          console.error('Global search failed', error)
          if (ticket === sequence) onResult(null, false)
        })
    }, SEARCH_DEBOUNCE_MS)
  }
  function cancel(): void {
    clearTimeout(timer)
    sequence++
  }
  return { input, cancel }
}
