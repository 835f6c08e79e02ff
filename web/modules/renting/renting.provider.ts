import {
  ApiClient,
  apiDelete,
  apiGet,
  apiPatch,
  apiPost,
  apiPut,
  buildListQuery,
  type ListQuery,
  type PagedResult,
  toApiError,
} from '@/core/api'
import type {
  CalendarEvent,
  ConflictCheck,
  InternalUsage,
  Machine,
  MachineCategory,
  MachineWrite,
  NewReservation,
  OfferBody,
  Reservation,
  ReservationStatus,
  SaleListing,
  Slot,
  UsageWindowBody,
} from './renting.types'

const EQUIPMENT = 'companies/renting/equipment'
const RESERVATIONS = 'companies/renting/reservations'
const CATEGORIES = 'companies/renting/categories'
type Id = number | string

function rangeQuery(params: Record<string, string | number | null | undefined>): string {
  const q = new URLSearchParams()
  for (const [k, v] of Object.entries(params)) if (v !== null && v !== undefined && v !== '') q.set(k, String(v))
  return q.toString()
}

export const rentingProvider = {
  machines: (query: ListQuery) => apiGet<PagedResult<Machine>>(`${EQUIPMENT}/dashboard`, buildListQuery(query)),
  myMachines: (query: ListQuery, scope?: 'company') => {
    const q = buildListQuery(query)
    return apiGet<PagedResult<Machine>>(`${EQUIPMENT}/my-machines`, scope ? `${q}&scope=${scope}` : q)
  },
  machine: (id: Id) => apiGet<Machine>(`${EQUIPMENT}/${id}`),
  addMachine: (body: MachineWrite) => apiPost<{ id: number }>(`${EQUIPMENT}/add`, body),
  updateMachine: (id: Id, body: Record<string, unknown>) => apiPut(`${EQUIPMENT}/${id}/update`, body),
  saveOffer: (id: Id, body: OfferBody) => apiPut(`${EQUIPMENT}/${id}/update`, body),
  deleteMachine: (id: Id) => apiDelete(`${EQUIPMENT}/${id}/delete`),
  duplicateMachine: (id: Id) => apiPost<{ id: number }>(`${EQUIPMENT}/${id}/duplicate`, {}),
  toggleRental: (id: Id) => apiPatch(`${EQUIPMENT}/${id}/toggle-rental`, {}),
  slots: (id: Id) => apiGet<{ slots: Slot[] }>(`${EQUIPMENT}/${id}/availability-slots`),
  saveSlots: (id: Id, slots: Slot[]) => apiPost(`${EQUIPMENT}/${id}/availability-slots/bulk`, { slots }),

  forSale: (query: ListQuery) => apiGet<PagedResult<SaleListing>>(`${EQUIPMENT}/for-sale`, buildListQuery(query)),
  sale: (id: Id) => apiGet<SaleListing>(`${EQUIPMENT}/${id}/sale`),
  listForSale: (id: Id, body: Record<string, unknown>) => apiPost(`${EQUIPMENT}/${id}/sale`, body),
  withdrawSale: (id: Id) => apiDelete(`${EQUIPMENT}/${id}/sale`),
  markSold: (id: Id, body: Record<string, unknown>) => apiPatch(`${EQUIPMENT}/${id}/sale/sold`, body),
  relist: (id: Id) => apiPost(`${EQUIPMENT}/${id}/sale/relist`, {}),

  reservations: (query: ListQuery) => apiGet<PagedResult<Reservation>>(RESERVATIONS, buildListQuery(query)),
  reservation: (id: Id) => apiGet<Reservation>(`${RESERVATIONS}/${id}`),
  createReservation: (body: NewReservation) => apiPost<Reservation>(RESERVATIONS, body),
  changeStatus: (id: Id, status: ReservationStatus, notes = '') =>
    apiPatch(`${RESERVATIONS}/${id}/status`, { status, notes }),
  cancel: (id: Id) => apiPatch(`${RESERVATIONS}/${id}/cancel`, {}),
  extend: (id: Id, rentalEnd: string, notes?: string) =>
    apiPatch(`${RESERVATIONS}/${id}/extend`, notes ? { rental_end: rentalEnd, notes } : { rental_end: rentalEnd }),
  reschedule: (id: Id, rentalStart: string, rentalEnd: string) =>
    apiPatch<Reservation>(`${RESERVATIONS}/${id}/reschedule`, { rental_start: rentalStart, rental_end: rentalEnd }),
  saveNotes: (id: Id, body: { notes?: string; customer_notes?: string }) =>
    apiPatch(`${RESERVATIONS}/${id}/notes`, body),
  linkCustomer: (id: Id, customerId: number) => apiPatch(`${RESERVATIONS}/${id}/customer`, { customer_id: customerId }),
  revert: (id: Id) => apiPatch(`${RESERVATIONS}/${id}/revert`, {}),
  setDeposit: (id: Id, paid: boolean) => apiPatch(`${RESERVATIONS}/${id}/deposit`, { deposit_paid: paid }),
  calendar: (startDate?: string, endDate?: string) =>
    apiGet<{ events: CalendarEvent[] }>(
      `${RESERVATIONS}/calendar`,
      rangeQuery({ start_date: startDate, end_date: endDate }),
    ),

  planUsage: (equipmentId: Id, body: UsageWindowBody & { title: string; description?: string; notes?: string }) =>
    apiPost<InternalUsage>(`${EQUIPMENT}/${equipmentId}/internal-usages`, body),
  checkConflicts: (equipmentId: Id, body: UsageWindowBody) =>
    apiPost<ConflictCheck>(`${EQUIPMENT}/${equipmentId}/internal-usages/check-conflicts`, body),
  usagesCalendar: (startDate?: string, endDate?: string, equipmentId?: number | null) =>
    apiGet<{ events: CalendarEvent[] }>(
      'companies/renting/internal-usages/calendar',
      rangeQuery({ start_date: startDate, end_date: endDate, equipment_id: equipmentId }),
    ),
  usage: (id: Id) => apiGet<InternalUsage>(`companies/renting/internal-usages/${id}`),

  categories: () =>
    apiGet<PagedResult<MachineCategory>>(CATEGORIES, buildListQuery({ page: 1, limit: 100, sortBy: 'name' })),
  createCategory: (body: { name: string; color: string }) => apiPost<MachineCategory>(CATEGORIES, body),
  /** A machine's photo or document (served only with the company's headers). */
  fileBlob: (url: string) =>
    ApiClient.http.get<Blob>(url, { responseType: 'blob' }).then(
      (r) => r.data,
      (err: unknown) => Promise.reject(toApiError(err)),
    ),
}
