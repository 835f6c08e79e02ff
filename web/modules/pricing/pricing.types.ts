export const PRICE_LIST_KINDS = ['materials', 'stone', 'wood', 'processing', 'services', 'transport', 'other'] as const
export type PriceListKind = (typeof PRICE_LIST_KINDS)[number]

export interface IdName {
  id: number
  name: string
}

export interface VersionRef {
  id: number
  number: number
  valid_from: string | null
  published_at: string | null
  publisher: IdName | null
}

export interface VersionSummary {
  total_items: number
  new_items: number
  modified_items: number
  removed_items: number
  unchanged_items: number
  price_increased: number
  price_decreased: number
}

export type ParsingStatus = 'pending' | 'processing' | 'completed' | 'failed'

export interface VersionDocument {
  original_filename: string
  file_url: string | null
  parsing_status: ParsingStatus
  parsing_error: string | null
}

export interface PriceList {
  id: number
  name: string
  currency: string
  kind: PriceListKind | string
  is_active: boolean
  description: string | null
  supplier: IdName | null
  items_count: number
  versions_count: number
  current_version: VersionRef | null
  draft_version: {
    id: number
    number: number
    source: VersionSource
    source_version: { number: number } | null
    document: VersionDocument | null
    summary: VersionSummary | null
  } | null
}

export interface PriceListBody {
  name: string
  kind: string
  currency: string
  description: string | null
  supplier_id: number | null
  is_active?: boolean
}

export type VersionStatus = 'draft' | 'published' | 'archived'
export type VersionSource = 'import' | 'manual' | 'restore' | 'legacy'
export type ChangeType = 'new' | 'modified' | 'unchanged' | 'removed'

export interface PriceListItem {
  id: number
  catalog_number: string | null
  name: string
  variant: string | null
  unit: string | null
  unit_price: number | null
  price_with_processing: number | null
  discount_percent: number | null
  quantity_available: number | null
  effective_price: number | null
  inventory_item: IdName | null
  change_type?: ChangeType
  previous_values?: Partial<
    Record<'name' | 'unit_price' | 'price_with_processing' | 'effective_price', string | number | null>
  >
  changes?: Partial<Record<'unit_price' | 'price_with_processing' | 'effective_price', { change_percent: number }>>
}

/** The eight writable fields of an item. */
export interface ItemBody {
  catalog_number: string | null
  name: string
  variant: string | null
  unit: string | null
  unit_price: number | string | null
  price_with_processing: number | string | null
  discount_percent: number | string | null
  quantity_available: number | string | null
}

export interface PriceListVersion {
  id: number
  number: number
  status: VersionStatus
  source: VersionSource
  note: string | null
  valid_from: string | null
  published_at: string | null
  publisher: IdName | null
  items_count: number
  base_version: { id: number; number: number } | null
  source_version?: { number: number } | null
  summary?: VersionSummary
  document: VersionDocument | null
  price_list?: { name: string; supplier: IdName | null; currency: string }
  items?: PriceListItem[]
  removed_items?: PriceListItem[]
}

export interface VersionsAnswer {
  price_list: { name: string; supplier: IdName | null; currency?: string }
  versions: PriceListVersion[]
  draft_version_id: number | null
  current_version_id: number | null
}

export interface CompareAnswer {
  price_list: { name: string; supplier: IdName | null; currency: string }
  version_a: PriceListVersion
  version_b: PriceListVersion
  summary: VersionSummary
  items: PriceListItem[]
  removed_items: PriceListItem[]
}

export interface PriceSearchResult {
  id: number
  name: string
  catalog_number: string | null
  variant: string | null
  inventory_item: { id: number } | null
  supplier: IdName | null
  price_list: { id: number; name: string; kind: string }
  unit: string | null
  unit_price: number | null
  effective_price: number | null
  currency: string
  version: { number: number; valid_from: string | null; published_at: string | null }
}

export interface ItemSuggestion {
  name: string
  source: string
  group_name: string | null
  unit_price: number | null
  unit: string | null
}

export interface Conversion {
  converted_amount: number
  target_currency: string
  exchange_rate: number
  rate_updated_at: string
}

export type CalculationStatus = 'draft' | 'finalized' | 'archived'

export interface CalculationItem {
  name: string
  unit_price: number
  quantity: number
  unit: string | null
  vat_rate: string
  discount_percent: number
  margin_percent: number
  price_list_item_id: number | null
  supplier_name: string | null
}

export interface Calculation {
  id: number
  name: string | null
  status: CalculationStatus
  currency: string
  margin_percent: number
  client_budget: number | null
  client_budget_currency: string | null
  items_count: number
  total_net: number
  total_gross: number
  total_net_converted: Conversion | null
  total_gross_converted: Conversion | null
  items?: CalculationItem[]
}

export interface CalculationBodyItem {
  name: string
  price_list_item_id?: number
  supplier_name?: string
  unit?: string
  quantity: number
  unit_price: number
  discount_percent: number
  margin_percent: number
  vat_rate: string
  sort_order: number
}

export interface CalculationBody {
  name: string | null
  currency: string
  margin_percent?: number
  client_budget?: number
  client_budget_currency?: string
  items: CalculationBodyItem[]
}
