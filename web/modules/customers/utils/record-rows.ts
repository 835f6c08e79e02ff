import { formatCurrency, formatDateDots } from '@/core/format'

export type RecordKind = 'orders' | 'rentals' | 'sales'

export interface RecordRow {
  id: string | number
  title: string
  subtitle: string
  date: string
  amount: string
  status: string
  statusColor: string
}

type Rec = Record<string, unknown>
const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v))
const num = (v: unknown): number => (typeof v === 'number' ? v : Number(v ?? 0) || 0)

const ORDER_COLORS: Record<string, string> = {
  new: 'warning',
  in_progress: 'primary',
  completed: 'success',
  cancelled: 'danger',
}
export const RENTAL_STATUS_LABELS: Record<string, string> = {
  pending: 'Oczekujący',
  confirmed: 'Potwierdzony',
  in_progress: 'W trakcie',
  completed: 'Zakończony',
  cancelled: 'Anulowany',
  rejected: 'Odrzucony',
  no_show: 'Nieodebrany',
}

function money(amount: unknown, currency: unknown): string {
  try {
    return formatCurrency(num(amount), str(currency) || 'PLN')
  } catch {
    return `${num(amount).toFixed(2)} ${str(currency) || 'PLN'}`
  }
}

/** One row of the customer page's orders, rentals or sales tab. */
export function toRecordRow(kind: RecordKind, r: Rec): RecordRow {
  const id = (r.id as string | number) ?? ''
  if (kind === 'orders') {
    const status = str(r.status)
    return {
      id,
      title: str(r.title) || str(r.order_number),
      subtitle: str(r.order_number),
      date: formatDateDots(str(r.deadline) || null, ''),
      amount: money(r.gross_total ?? r.total_gross ?? r.gross_total_price, r.currency),
      status,
      statusColor: ORDER_COLORS[status] ?? 'secondary',
    }
  }
  if (kind === 'rentals') {
    const status = str(r.status)
    const equipment = (r.equipment as Rec | null | undefined)?.name ?? r.equipment_name
    return {
      id,
      title: str(equipment) || 'Maszyna usunięta',
      subtitle: str(r.reservation_number),
      date: `${formatDateDots(str(r.rental_start) || null, '')} – ${formatDateDots(str(r.rental_end) || null, '')}`,
      amount: money(r.final_price, r.currency),
      status: RENTAL_STATUS_LABELS[status] ?? status,
      statusColor:
        status === 'cancelled' || status === 'rejected' || status === 'no_show'
          ? 'danger'
          : status === 'completed'
            ? 'success'
            : status === 'pending'
              ? 'warning'
              : 'primary',
    }
  }
  const kindLabel = str(r.kind) === 'recovery' ? 'Odzysk' : 'Materiał'
  const qty = r.quantity_sold ?? r.sold_quantity
  return {
    id,
    title: str(r.item_name ?? r.name ?? r.title),
    subtitle: [str(r.listing_number), qty !== undefined && qty !== null ? `${str(qty)} szt.` : '']
      .filter(Boolean)
      .join(' · '),
    date: formatDateDots(str(r.sold_at ?? r.sale_date) || null, ''),
    amount: money(r.sold_price, r.currency),
    status: kindLabel,
    statusColor: str(r.kind) === 'recovery' ? 'info' : 'secondary',
  }
}
