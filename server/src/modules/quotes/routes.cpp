// Quote routes: list, quote, quick update (status or archive) and the active version.
// Every route is company-scoped by the router; every query filters by the company too.
#include "core/http/validate.hpp"
#include "quote_events.hpp"
#include "quote_rules.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// An id that cannot be used answers with the quote-not-found code given here.
std::int64_t quote_id(Context& ctx) {
  return ctx.id_param("quoteId", "quote-not-found");
}

// A status that is missing, not a string or unknown gets the same field error on "status", so the
// client sees a single message.
std::string read_status(const json& body) {
  if (!body.contains("status") || !body["status"].is_string())
    throw ApiError::field("status", "quote-status-is-invalid");
  const auto status = body["status"].get<std::string>();
  if (!is_status(status)) throw ApiError::field("status", "quote-status-is-invalid");
  return status;
}

// The transition is checked against the version's stored status before anything is written, and
// set_version_status keeps the status held before a decision.
void change_status(db::Connection& conn, const VersionRef& v, const std::string& status) {
  if (!transition_allowed(v.status, status))
    throw ApiError(422, "quote-status-transition-not-allowed");
  set_version_status(conn, v, status);
}

// The company is part of the WHERE clause, so another company's quote reads as absent (404). A
// quote whose current_version_id is NULL has no version to change and answers 422.
std::int64_t current_version_of(db::Connection& conn, std::int64_t company, std::int64_t id) {
  auto st = conn.query("SELECT current_version_id FROM quotes WHERE id = ? AND company_id = ?", id,
                       company);
  if (!st.step()) throw ApiError::not_found("quote-not-found");
  if (!st.opt_i64(0)) throw ApiError(422, "quote-has-no-versions");
  return *st.opt_i64(0);
}

// The body may carry is_archived, status or both, handled in that order in one transaction. With
// both, the published event is quote.status-changed, because the later branch overwrites action.
Response quick_update(Context& ctx) {
  const auto id = quote_id(ctx);
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // This runs before either branch, so a quote without versions fails with 422 even when the
  // request only archives it.
  const auto version = current_version_of(conn, ctx.company_id(), id);
  std::string action;
  if (body.contains("is_archived")) {
    if (!body["is_archived"].is_boolean()) throw ApiError::field("is_archived", "invalid-type");
    // Archiving is one way: there is no route back.
    if (!body["is_archived"].get<bool>())
      throw ApiError::field("is_archived", "quote-archive-is-final");
    // The company was already checked in current_version_of, so this update filters by id alone.
    conn.exec("UPDATE quotes SET is_archived = 1, updated_at = ? WHERE id = ?", db::now(), id);
    action = "quote.archived";
  }
  if (body.contains("status")) {
    const auto status = read_status(body);
    change_status(conn, load_version(conn, ctx.company_id(), version), status);
    action = "quote.status-changed";
  }
  // Neither key was present, so nothing changed, and the request is answered as an invalid status.
  if (action.empty()) throw ApiError::field("status", "quote-status-is-invalid");
  tx.commit();
  // The event is published only after commit, so listeners never see a change that was rolled
  // back.
  publish_quote_event(ctx, id, action);
  return Response::json(quote_json(conn, ctx.company_id(), id));
}

Response version_status(Context& ctx) {
  const auto vid = ctx.id_param("versionId", "quote-version-not-found");
  const auto status = read_status(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = load_version(conn, ctx.company_id(), vid);
  change_status(conn, v, status);
  tx.commit();
  publish_quote_event(ctx, v.quote_id, "quote.status-changed");
  return Response::json(version_json(conn, ctx.company_id(), vid));
}

Response active_version(Context& ctx) {
  const auto id = quote_id(ctx);
  const auto body = ctx.body();
  FieldErrors e;
  const auto vid = http::get_int(body, "version_id", e);
  // get_int records its own type error. The required error is added only when no error was
  // recorded and the value is absent, so each field gets exactly one message.
  if (!e.has("version_id") && !vid) e.add("version_id", "version-id-required");
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  check_quote(conn, ctx.company_id(), id);
  // The version must belong to this quote, and the quote's company was checked just above, so this
  // also keeps the version within the company.
  auto st = conn.query("SELECT 1 FROM quote_versions WHERE id = ? AND quote_id = ?", *vid, id);
  if (!st.step()) throw ApiError::field("version_id", "quote-version-not-found");
  conn.exec("UPDATE quotes SET current_version_id = ? WHERE id = ?", *vid, id);
  // Copies the newly active version's status, totals and dates onto the quote row. Without it the
  // quote would keep showing the previous version's values.
  refresh_quote(conn, id);
  tx.commit();
  publish_quote_event(ctx, id, "quote.active-version-changed");
  return Response::json(quote_json(conn, ctx.company_id(), id));
}

// Undo of acceptance or cancellation: back to the status held before the decision.
Response reopen(Context& ctx) {
  const auto vid = ctx.id_param("versionId", "quote-version-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = load_version(conn, ctx.company_id(), vid);
  // Only a decided version can be reopened, and a version already handed to production as an order
  // stays decided.
  if (!is_decision(v.status)) throw ApiError(422, "quote-status-not-final");
  if (v.converted_to_order_id) throw ApiError(422, "quote-already-converted");
  // A version with no recorded pre-decision status goes back to "pending".
  const auto restored = v.status_before_decision.value_or("pending");
  // Clearing status_before_decision lets the next decision record its own prior status.
  conn.exec(
      "UPDATE quote_versions SET status = ?, status_before_decision = NULL, updated_at = ?"
      " WHERE id = ?",
      restored, db::now(), v.id);
  refresh_quote(conn, v.quote_id);
  tx.commit();
  publish_quote_event(ctx, v.quote_id, "quote.reopened");
  // The answer holds only the restored status, not the whole quote.
  return Response::json({{"status", restored}});
}

}  // namespace

void install_routes(App& app) {
  // Creates the indexes that the list's sort columns need, once at start-up.
  http::ensure_sort_indexes(app.db.conn(), quote_list_def());
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/quotes", company("quotes", "view"),
        [](Context& ctx) { return http::run_list(ctx, quote_list_def()); });
  r.get("companies/quotes/{quoteId}", company("quotes", "view"), [](Context& ctx) {
    return Response::json(quote_json(ctx.db(), ctx.company_id(), quote_id(ctx)));
  });
  r.post("companies/quotes/{quoteId}/quick-update", company("quotes", "edit"), quick_update);
  r.patch("companies/quotes/{quoteId}/active-version", company("quotes", "edit"), active_version);
  r.patch("companies/quotes/versions/{versionId}/status", company("quotes", "edit"),
          version_status);
  r.post("companies/quotes/versions/{versionId}/reopen", company("quotes", "edit"), reopen);
}

}  // namespace kelvane::quotes
