import { apiDelete, apiGet, apiPatch, apiPost, buildListQuery, type ListQuery, type PagedResult } from '@/core/api'
import type {
  CompanyType,
  RequestStatus,
  WorkRequest,
  WorkRequestOffer,
  WorkRequestsDashboard,
  WorkRequestView,
} from './work-requests.types'

type Id = number | string
const BROWSE = 'companies/work-requests'
const OFFERS = 'companies/work-requests/offers'
const MINE = 'companies/my-work-requests'

export const workRequestsProvider = {
  // Bidding side
  browse: (query: ListQuery) => apiGet<PagedResult<WorkRequest>>(BROWSE, buildListQuery(query)),
  view: (id: Id) => apiGet<WorkRequestView>(`${BROWSE}/${id}`),
  sendOffer: (body: Record<string, unknown>) => apiPost<WorkRequestOffer>(OFFERS, body),
  /** A bare decline: only the request id, no offer fields. */
  declineRequest: (workRequestId: number) => apiPost<WorkRequestOffer>(OFFERS, { work_request_id: workRequestId }),
  updateOffer: (offerId: Id, body: Record<string, unknown>) => apiPost<WorkRequestOffer>(`${OFFERS}/${offerId}`, body),
  setOfferStatus: (offerId: Id, status: 'canceled' | 'request_rejected') =>
    apiPost<WorkRequestOffer>(`${OFFERS}/${offerId}`, { status }),
  convertToQuote: (offerId: Id) => apiPost<WorkRequestOffer>(`${OFFERS}/${offerId}/convert-to-quote`),
  myOffers: (query: ListQuery) => apiGet<PagedResult<WorkRequestOffer>>(`${OFFERS}/my`, buildListQuery(query)),
  deleteOffer: (offerId: Id) => apiDelete(`${OFFERS}/${offerId}`),
  companyTypes: () => apiGet<CompanyType[]>('companies/types'),

  // Publishing side
  mine: (query: ListQuery) => apiGet<PagedResult<WorkRequest>>(MINE, buildListQuery(query)),
  dashboard: () => apiGet<WorkRequestsDashboard>(`${MINE}/dashboard`),
  get: (id: Id) => apiGet<WorkRequest>(`${MINE}/${id}`),
  create: (body: Record<string, unknown>) => apiPost<WorkRequest>(MINE, body),
  update: (id: Id, body: Record<string, unknown>) => apiPost<WorkRequest>(`${MINE}/${id}`, body),
  setStatus: (id: Id, status: RequestStatus) => apiPatch<WorkRequest>(`${MINE}/${id}/status`, { status }),
  receivedOffers: (id: Id, query: ListQuery) =>
    apiGet<PagedResult<WorkRequestOffer>>(`${MINE}/${id}/offers`, buildListQuery(query)),
  accept: (offerId: Id) => apiPost<WorkRequestOffer>(`${MINE}/offers/${offerId}/accept`),
  reject: (offerId: Id) => apiPost<WorkRequestOffer>(`${MINE}/offers/${offerId}/reject`),
  revertAcceptance: (offerId: Id) => apiPost<WorkRequestOffer>(`${MINE}/offers/${offerId}/revert-acceptance`),
}
