// The publishing side: the company's own requests and the offers they received.
#include "core/http/field_reader.hpp"
#include "core/http/records.hpp"
#include "request_input.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

using http::ApiError;
using http::Response;

// List definition, built once. Allowed sort keys map to SQL expressions, with title sorted
// case-insensitively. The status and urgency filters accept only the listed values, and rows are
// rendered with offer counts through requests_json.
const http::ListDef& own_list() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {
        {"id", "id"},
        {"created_at", "created_at"},
        {"title", "title COLLATE NOCASE"},
        {"expiry_date", "expiry_date"},
        {"budget", "budget_cents"},
    };
    s.default_sort = "id";
    s.default_dir = "desc";
    s.filters = {
        {"status", {"status", http::ListSpec::FilterType::text, {"open", "closed"}}},
        {"urgency",
         {"urgency", http::ListSpec::FilterType::text, {"low", "medium", "high", "urgent"}}},
    };
    return http::ListDef{.table = requests_table(),
                         .spec = s,
                         .text_index = requests_text_index(),
                         .rows = [](Context& ctx, const std::vector<std::int64_t>& ids) {
                           return requests_json(ctx, ids, true);
                         }};
  }();
  return def;
}

// The caller's own request; 404 for anything else.
json own_request(Context& ctx, std::int64_t id) {
  // The ownership check comes first and answers 404, not 403, for another company's request.
  // request_json is then dereferenced for the row just found.
  auto st = ctx.db().query("SELECT 1 FROM work_requests WHERE id = ? AND company_id = ?", id,
                           ctx.company_id());
  if (!st.step()) throw ApiError::not_found("work-request-id-not-found");
  return *request_json(ctx, id, true);
}

// Validation runs before the transaction, and throw_if_any stops with the field errors before
// anything is written.
Response create(Context& ctx) {
  const auto body = ctx.body();
  http::FieldReader r(body, "");
  auto values = read_request(ctx, body, r, nullptr);
  r.throw_if_any();
  const auto now = db::now();
  // Owner, the initial "open" status, author and both timestamps come from the context, never from
  // the body.
  values.emplace_back("company_id", db::Value::of(ctx.company_id()));
  values.emplace_back("status", db::Value::of("open"));
  values.emplace_back("created_by", db::Value::of(ctx.user_id()));
  values.emplace_back("created_at", db::Value::of(now));
  values.emplace_back("updated_at", db::Value::of(now));
  db::Transaction tx(ctx.db());
  const auto id = requests_table().insert(ctx.db(), values);
  tx.commit();
  // The new request is read back after commit, with offer counts, and answered with 201.
  return Response::json(own_request(ctx, id), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("workRequestId", "work-request-id-not-found");
  const auto body = ctx.body();
  // The transaction starts before the stored request is read. The ownership check, the validation
  // against stored values and the write therefore happen together.
  db::Transaction tx(ctx.db());
  const auto stored = own_request(ctx, id);
  http::FieldReader r(body, "");
  // Passing stored lets an unchanged past expiry date and the already attached files through.
  auto values = read_request(ctx, body, r, stored);
  r.throw_if_any();
  values.emplace_back("updated_at", db::Value::of(db::now()));
  // The update is also scoped to the caller's company.
  requests_table().update(ctx.db(), ctx.company_id(), id, values);
  tx.commit();
  return Response::json(own_request(ctx, id));
}

Response set_status(Context& ctx) {
  const auto id = ctx.id_param("workRequestId", "work-request-id-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "");
  const auto status = r.text("status", 20);
  if (!status && !r.has_error("status")) r.add("status", "status-is-required");
  // Only "open" and "closed" are accepted, and this is checked before any database work.
  if (status && *status != "open" && *status != "closed") r.add("status", "status-invalid-value");
  r.throw_if_any();
  db::Transaction tx(ctx.db());
  const auto stored = own_request(ctx, id);
  // Reopening past the expiry day would answer success yet stay inactive.
  if (*status == "open" && stored["expiry_date"].get<std::string>() < today())
    throw ApiError::field("expiry_date", "work-request-expired");
  // Closing is always allowed; reopening reaches this point only when the expiry date is today or
  // later.
  ctx.db().exec("UPDATE work_requests SET status = ?, updated_at = ? WHERE id = ?", *status,
                db::now(), id);
  tx.commit();
  return Response::json(own_request(ctx, id));
}

Response dashboard(Context& ctx) {
  // The first bare "?" takes number 1 and receives today; ?2 is the company. "Active" means open
  // and not expired. Offers received counts only priced offers, and accepted counts offers in
  // kTakenStatuses.
  auto st = ctx.db().query(
      "SELECT count(*), coalesce(sum(status = 'open' AND expiry_date >= ?), 0),"
      " (SELECT count(*) FROM work_request_offers o JOIN work_requests r"
      "    ON r.id = o.work_request_id WHERE r.company_id = ?2 AND o.price_cents IS NOT NULL),"
      " (SELECT count(*) FROM work_request_offers o JOIN work_requests r"
      "    ON r.id = o.work_request_id WHERE r.company_id = ?2 AND o.status IN " +
          std::string(kTakenStatuses) +
          ")"
          " FROM work_requests WHERE company_id = ?2",
      today(), ctx.company_id());
  // An aggregate always yields one row, so step needs no check; coalesce turns the sum over no
  // requests into 0.
  st.step();
  return Response::json({{"total_requests", st.i64(0)},
                         {"active_requests", st.i64(1)},
                         {"total_offers_received", st.i64(2)},
                         {"accepted_offers", st.i64(3)}});
}

// Sort keys and the status filter use the alias o, because the queries in received select from
// work_request_offers o.
const http::ListSpec& received_spec() {
  static const http::ListSpec spec = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "o.id"},
                      {"created_at", "o.created_at"},
                      {"price", "o.price_cents"},
                      {"status", "o.status"}};
    s.default_sort = "id";
    s.default_dir = "desc";
    s.filters = {{"status",
                  {"o.status",
                   http::ListSpec::FilterType::text,
                   {"pending", "accepted", "rejected", "canceled", "quote_created", "order_created",
                    "request_rejected"}}}};
    s.search_param = "";
    return s;
  }();
  return spec;
}

// Offers of one own request. They belong to the bidding companies, so this list reads
// across companies and is not one of the runner's company lists; bare declines (no
// price) are not offers and stay out.
Response received(Context& ctx) {
  const auto id = ctx.id_param("workRequestId", "work-request-id-not-found");
  own_request(ctx, id);
  const auto q = http::parse_list_query(ctx.req, received_spec());
  // Bound values must follow the placeholders in order: the request id first, then the filter
  // values for q.where, then limit and offset.
  std::vector<db::Value> values = {db::Value::of(id)};
  values.insert(values.end(), q.values.begin(), q.values.end());
  const std::string where =
      " FROM work_request_offers o WHERE o.work_request_id = ? AND o.price_cents IS NOT NULL" +
      q.where;
  // The total is counted with the same filter before paging, so it covers all matching offers
  // rather than just this page.
  auto count = ctx.db().query_values("SELECT count(*)" + where, values);
  count.step();
  const auto total = count.i64(0);
  values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
  values.push_back(db::Value::of(q.offset()));
  // Sorting by o.id DESC after the chosen order breaks ties, which keeps pages stable when sort
  // values repeat.
  auto st = ctx.db().query_values(
      "SELECT o.id" + where + " ORDER BY " + q.order_by + ", o.id DESC LIMIT ? OFFSET ?", values);
  std::vector<std::int64_t> ids;
  while (st.step()) ids.push_back(st.i64(0));
  // Rendered for the publisher, so each offer shows the bidding company and no private note.
  return Response::json(http::paged(offers_json(ctx, ids, false), total, q));
}

// Holds what accept, reject and revert need about an offer: its id, its request, its status and
// whether that request is open and not expired.
struct ReceivedOffer {
  std::int64_t id, request_id;
  std::string status;
  bool request_active;
};

// An offer on one of the caller's requests; 404 when there is none, 403 when the
// request is another company's.
ReceivedOffer received_offer(Context& ctx) {
  const auto id = ctx.id_param("offerId", "offer-not-found");
  // The offer is looked up without a company scope, so a wrong id answers 404 and an offer on
  // another company's request answers 403.
  auto st = ctx.db().query(
      "SELECT o.id, o.work_request_id, o.status, r.company_id,"
      " (r.status = 'open' AND r.expiry_date >= ?) FROM work_request_offers o"
      " JOIN work_requests r ON r.id = o.work_request_id WHERE o.id = ?",
      today(), id);
  if (!st.step()) throw ApiError::not_found("offer-not-found");
  if (st.i64(3) != ctx.company_id()) throw ApiError::forbidden("offer-access-denied");
  return {st.i64(0), st.i64(1), st.text(2), st.boolean(4)};
}

// Throws 422 for any status change the offer's current state does not allow.
void not_allowed() {
  throw ApiError(422, "status-transition-not-allowed");
}

// One write transaction (BEGIN IMMEDIATE): of two simultaneous accepts on one request,
// the second finds the first's acceptance and is refused.
Response accept(Context& ctx) {
  db::Transaction tx(ctx.db());
  // The offer is read inside the transaction, so the checks below see the same state that the
  // writes change.
  const auto offer = received_offer(ctx);
  if (offer.status != "pending") not_allowed();
  if (!offer.request_active) throw ApiError(422, "work-request-is-not-active");
  // Any offer of this request already in a taken status blocks a second acceptance.
  auto taken =
      ctx.db().query("SELECT 1 FROM work_request_offers WHERE work_request_id = ? AND status IN " +
                         std::string(kTakenStatuses),
                     offer.request_id);
  if (taken.step()) throw ApiError(422, "another-offer-already-accepted");
  const auto now = db::now();
  ctx.db().exec(
      "UPDATE work_request_offers SET status = 'accepted', rejected_by_offer_id = NULL,"
      " updated_at = ? WHERE id = ?",
      now, offer.id);
  // Every other still-pending offer is rejected and marked with this offer's id, which is how
  // revert later finds exactly these. Offers rejected earlier keep their own marker.
  ctx.db().exec(
      "UPDATE work_request_offers SET status = 'rejected', rejected_by_offer_id = ?,"
      " updated_at = ? WHERE work_request_id = ? AND status = 'pending' AND id <> ?",
      offer.id, now, offer.request_id, offer.id);
  tx.commit();
  return Response::json(offers_json(ctx, {offer.id}, false)[0]);
}

Response reject(Context& ctx) {
  db::Transaction tx(ctx.db());
  const auto offer = received_offer(ctx);
  if (offer.status != "pending") not_allowed();
  // A NULL marker records a rejection by hand, which revert leaves rejected.
  ctx.db().exec(
      "UPDATE work_request_offers SET status = 'rejected', rejected_by_offer_id = NULL,"
      " updated_at = ? WHERE id = ?",
      db::now(), offer.id);
  tx.commit();
  return Response::json(offers_json(ctx, {offer.id}, false)[0]);
}

// Back to pending; only the offers this acceptance rejected come back, not those the
// publisher rejected by hand.
Response revert(Context& ctx) {
  db::Transaction tx(ctx.db());
  const auto offer = received_offer(ctx);
  // Only an accepted offer can be reverted; the request's active state is not checked here.
  if (offer.status != "accepted") not_allowed();
  const auto now = db::now();
  ctx.db().exec("UPDATE work_request_offers SET status = 'pending', updated_at = ? WHERE id = ?",
                now, offer.id);
  // Restores only the offers this acceptance rejected. If accepting offer 7 rejected offers 8 and
  // 9, those two return to pending, while offer 5, rejected by hand, stays rejected.
  ctx.db().exec(
      "UPDATE work_request_offers SET status = 'pending', rejected_by_offer_id = NULL,"
      " updated_at = ? WHERE rejected_by_offer_id = ? AND status = 'rejected'",
      now, offer.id);
  tx.commit();
  return Response::json(offers_json(ctx, {offer.id}, false)[0]);
}

}  // namespace

// Here ?1 is the company and ?2 is today, the reverse of dashboard. Offers sent are matched by the
// offer's own company_id, offers received through the request's company.
json dashboard_figures(Context& ctx) {
  auto st = ctx.db().query(
      "SELECT (SELECT count(*) FROM work_requests WHERE company_id = ?1),"
      " (SELECT count(*) FROM work_requests WHERE company_id = ?1 AND status = 'open'"
      "    AND expiry_date >= ?2),"
      " (SELECT count(*) FROM work_request_offers WHERE company_id = ?1 AND status = 'pending'),"
      " (SELECT count(*) FROM work_request_offers o JOIN work_requests r"
      "    ON r.id = o.work_request_id WHERE r.company_id = ?1 AND o.status = 'pending')",
      ctx.company_id(), today());
  st.step();
  return {{"total_work_requests", st.i64(0)},
          {"open_work_requests", st.i64(1)},
          {"pending_offers_sent", st.i64(2)},
          {"pending_offers_received", st.i64(3)}};
}

void install_request_routes(App& app) {
  // Sort indexes for own_list are ensured at install time, before any route is registered.
  http::ensure_sort_indexes(app.db.conn(), own_list());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/my-work-requests";
  // Every route requires a company permission on work_requests: view for reads, create for new
  // requests, and edit for changes and offer decisions.
  r.get(base, company("work_requests", "view"),
        [](Context& ctx) { return http::run_list(ctx, own_list()); });
  r.get(base + "/dashboard", company("work_requests", "view"), dashboard);
  r.post(base, company("work_requests", "create"), create);
  r.get(base + "/{workRequestId}", company("work_requests", "view"), [](Context& ctx) {
    return Response::json(
        own_request(ctx, ctx.id_param("workRequestId", "work-request-id-not-found")));
  });
  r.post(base + "/{workRequestId}", company("work_requests", "edit"), update);
  r.patch(base + "/{workRequestId}/status", company("work_requests", "edit"), set_status);
  r.get(base + "/{workRequestId}/offers", company("work_requests", "view"), received);
  // Offer actions are addressed by offer id alone; received_offer checks that the offer's request
  // belongs to the caller.
  r.post(base + "/offers/{offerId}/accept", company("work_requests", "edit"), accept);
  r.post(base + "/offers/{offerId}/reject", company("work_requests", "edit"), reject);
  r.post(base + "/offers/{offerId}/revert-acceptance", company("work_requests", "edit"), revert);
}

}  // namespace kelvane::work_requests
