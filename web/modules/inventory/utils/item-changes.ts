import { MEASURES, parseNumber, type ItemForm } from './item-form'

/** One field the user changed on the edit form, shown as before → after. */
export interface ItemChange {
  field: string
  /** Catalog key of the field's name. */
  labelKey: string
  /** The form section it belongs to ("basics", "parameters", "pricing", "notes"). */
  section: 'basics' | 'parameters' | 'pricing' | 'notes'
  before: string
  after: string
}

type Kind = 'text' | 'number' | 'ids'
const FIELDS: { field: keyof ItemForm; labelKey: string; section: ItemChange['section']; kind: Kind }[] = [
  { field: 'name', labelKey: 'inventory.form.name', section: 'basics', kind: 'text' },
  { field: 'sku', labelKey: 'inventory.form.sku', section: 'basics', kind: 'text' },
  { field: 'quantity', labelKey: 'inventory.changes.quantity', section: 'basics', kind: 'number' },
  { field: 'min_stock_level', labelKey: 'inventory.form.min-stock', section: 'basics', kind: 'number' },
  { field: 'location', labelKey: 'inventory.form.location', section: 'basics', kind: 'text' },
  { field: 'supplier_id', labelKey: 'inventory.form.supplier', section: 'basics', kind: 'number' },
  { field: 'condition', labelKey: 'inventory.form.condition', section: 'basics', kind: 'text' },
  { field: 'type_ids', labelKey: 'inventory.form.types', section: 'basics', kind: 'ids' },
  ...MEASURES.map((m) => ({
    field: m,
    labelKey: `inventory.measure.${m}`,
    section: 'parameters' as const,
    kind: 'number' as const,
  })),
  { field: 'estimated_price', labelKey: 'inventory.form.price', section: 'pricing', kind: 'number' },
  { field: 'price_currency', labelKey: 'inventory.form.currency', section: 'pricing', kind: 'text' },
  { field: 'description', labelKey: 'inventory.form.description', section: 'notes', kind: 'text' },
  { field: 'notes', labelKey: 'inventory.form.notes', section: 'notes', kind: 'text' },
]

/** Rich text counts as empty when it holds no visible text ("<p></p>"). */
function plain(value: unknown): string {
  if (value === null || value === undefined) return ''
  const text = String(value)
  return /<[a-z]/i.test(text) && text.replace(/<[^>]*>/g, '').trim() === '' ? '' : text.trim()
}

function comparable(value: unknown, kind: Kind): string {
  if (kind === 'ids') return [...((value as number[]) ?? [])].sort((a, b) => a - b).join(',')
  if (kind === 'number') {
    const n = typeof value === 'number' ? value : parseNumber(plain(value))
    return n === null || Number.isNaN(n) ? plain(value) : String(n)
  }
  return plain(value)
}

/**
 * The fields that differ between the loaded item and the form: empty texts count
 * as no value, numbers compare as numbers, types as sorted id lists. `show` turns
 * a raw value into what the list displays (type and supplier names).
 */
export function itemChanges(
  before: ItemForm,
  after: ItemForm,
  show: (field: string, value: unknown) => string = (_f, v) => plain(v),
): ItemChange[] {
  const out: ItemChange[] = []
  for (const f of FIELDS) {
    if (comparable(before[f.field], f.kind) === comparable(after[f.field], f.kind)) continue
    out.push({
      field: f.field,
      labelKey: f.labelKey,
      section: f.section,
      before: show(f.field, before[f.field]),
      after: show(f.field, after[f.field]),
    })
  }
  return out
}
