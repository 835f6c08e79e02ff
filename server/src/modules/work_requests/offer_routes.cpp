// The bidding side's offers: send, change, withdraw or decline, delete, and hand an
// accepted offer over to a quote.
#include <algorithm>

#include "core/http/field_reader.hpp"
#include "core/text/fold.hpp"
#include "request_input.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

using http::ApiError;
using http::Response;

// The longest note or private note accepted, passed to the field reader as the length limit.
inline constexpr std::size_t kNoteMax = 30000;
inline constexpr std::int64_t kMaxDurationDays = 999999;
// If any of these keys is present, even with a null value, the body is an offer; otherwise it is a
// decline or a status change.
const std::vector<std::string> kOfferFields = {
    "price", "price_currency", "note", "private_note", "estimated_duration", "available_from"};

// Sorting and the status filter run over offers_table, and offers_json builds the rows. The
// default order is highest id first.
const http::ListDef& my_offers_list() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {
        {"id", "id"}, {"created_at", "created_at"}, {"price", "price_cents"}, {"status", "status"}};
    s.default_sort = "id";
    s.default_dir = "desc";
    s.filters = {{"status",
                  {"status",
                   http::ListSpec::FilterType::text,
                   {"pending", "accepted", "rejected", "canceled", "quote_created", "order_created",
                    "request_rejected"}}}};
    return http::ListDef{.table = offers_table(),
                         .spec = s,
                         .text_index = offers_text_index(),
                         .rows = [](Context& ctx, const std::vector<std::int64_t>& ids) {
                           return offers_json(ctx, ids, true);
                         }};
  }();
  return def;
}

// contains is true for a key set to null, so {"note": null} counts as an offer field and then
// fails on the missing price.
bool has_offer_fields(const json& body) {
  return body.is_object() && std::any_of(kOfferFields.begin(), kOfferFields.end(),
                                         [&](const std::string& k) { return body.contains(k); });
}

// The offer's column values from the body; `fallback_currency` is the request's.
db::Values read_offer(const json& body, const std::string& fallback_currency) {
  using db::Value;
  // Errors for every field are collected in r and thrown together by throw_if_any, so one response
  // reports all bad fields.
  http::FieldReader r(body, "offer");
  auto price = read_amount(r, body, "price", "offer-price");
  if (!price && !r.has_error("price")) r.add("price", "offer-price-is-required");
  auto currency = r.text("price_currency", 10);
  // A missing currency takes the request's currency, and either way only PLN, EUR and USD pass.
  if (!currency) currency = fallback_currency;
  if (*currency != "PLN" && *currency != "EUR" && *currency != "USD")
    r.add("price_currency", "offer-price-currency-invalid-value");
  const auto note = r.text("note", kNoteMax);
  const auto private_note = r.text("private_note", kNoteMax);
  std::optional<std::int64_t> duration;
  // Accepts a non-negative JSON integer or a string of digits, and anything else becomes "x" and
  // fails. An empty string means no duration, and more than six digits is rejected, so the largest
  // value is 999999. Both 14 and "14" give 14, while -3 and 2.5 fail and "1000000" exceeds the
  // maximum.
  if (auto it = body.find("estimated_duration"); it != body.end() && !it->is_null()) {
    std::string digits = it->is_number_unsigned() ? std::to_string(it->get<std::uint64_t>())
                         : it->is_string()        ? it->get<std::string>()
                                                  : "x";
    const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    if (digits.empty() && it->is_string()) {
      // An empty duration is left out.
    } else if (!ok) {
      r.add("estimated_duration", "offer-estimated-duration-must-be-days");
    } else if (digits.size() > 6) {
      r.add("estimated_duration", "offer-estimated-duration-exceeds-maximum-value");
    } else {
      duration = std::stoll(digits);
    }
  }
  const auto available = r.text("available_from", 10);
  // available_from must be an ISO date of at most ten characters.
  if (available && !is_iso_date(*available))
    r.add("available_from", "offer-available-from-invalid-date");
  r.throw_if_any();
  return {{"price_cents", Value::of(price)},
          {"price_currency", Value::of(currency)},
          {"note", Value::of(note)},
          {"private_note", Value::of(private_note)},
          {"estimated_duration", Value::of(duration)},
          {"available_from", Value::of(available)}};
}

// The request that an offer targets. active means open and not expired.
struct Target {
  std::int64_t id, company_id;
  std::string title, currency;
  bool active;
};

// work_request_id is required. active is computed in SQL as open with an expiry not before today.
// An unknown id is reported as a field error, not a 404.
Target request_for_offer(Context& ctx, const json& body) {
  http::FieldReader r(body, "");
  const auto id = r.id("work_request_id");
  if (!id && !r.has_error("work_request_id"))
    r.add("work_request_id", "work-request-id-is-required");
  r.throw_if_any();
  auto st = ctx.db().query(
      "SELECT id, company_id, title, budget_currency, (status = 'open' AND expiry_date >= ?)"
      " FROM work_requests WHERE id = ?",
      today(), *id);
  if (!st.step()) throw ApiError::field("work_request_id", "work-request-id-not-found");
  return {st.i64(0), st.i64(1), st.text(2), st.text(3), st.boolean(4)};
}

// The folded request title, plus the folded note when the note is text. A NULL or absent note adds
// nothing.
std::string offer_search_text(const std::string& title, const db::Values& values) {
  std::string s = text::fold_text(title);
  for (const auto& [name, value] : values) {
    if (name == "note" && value.kind == db::Value::Kind::text)
      s += "\x1f" + text::fold_text(value.s);
  }
  return s;
}

// Sends an offer, or, with no offer field at all, declines the request.
Response create(Context& ctx) {
  const auto body = ctx.body();
  if (!body.is_object()) throw ApiError(422, "invalid-body");
  // The checks below and the insert run in one transaction. The table's UNIQUE (work_request_id,
  // company_id) also rejects a second offer from the same company.
  db::Transaction tx(ctx.db());
  const auto target = request_for_offer(ctx, body);
  // The checks run in this order: own request, then inactive request, then an existing offer from
  // the caller's company.
  if (target.company_id == ctx.company_id()) throw ApiError(422, "cannot-offer-on-own-request");
  if (!target.active) throw ApiError(422, "work-request-is-not-active");
  auto existing = ctx.db().query(
      "SELECT 1 FROM work_request_offers WHERE work_request_id = ? AND company_id = ?", target.id,
      ctx.company_id());
  if (existing.step()) throw ApiError(422, "offer-already-exists");
  const bool decline = !has_offer_fields(body);
  // A decline carries no offer columns, so price and the others stay NULL and only the status
  // differs: request_rejected instead of pending.
  db::Values values = decline ? db::Values{} : read_offer(body, target.currency);
  const auto now = db::now();
  values.emplace_back("search_text", db::Value::of(offer_search_text(target.title, values)));
  values.emplace_back("company_id", db::Value::of(ctx.company_id()));
  values.emplace_back("work_request_id", db::Value::of(target.id));
  values.emplace_back("status", db::Value::of(decline ? "request_rejected" : "pending"));
  values.emplace_back("created_by", db::Value::of(ctx.user_id()));
  values.emplace_back("created_at", db::Value::of(now));
  values.emplace_back("updated_at", db::Value::of(now));
  const auto id = offers_table().insert(ctx.db(), values);
  tx.commit();
  return Response::json(offers_json(ctx, {id}, true)[0], 201);
}

struct OwnOffer {
  std::int64_t id;
  std::string status, title, currency;
  bool request_active;
};

// The caller's own offer; 404 when there is none, 403 when it is another company's.
OwnOffer own_offer(Context& ctx) {
  const auto id = ctx.id_param("offerId", "offer-not-found");
  auto st = ctx.db().query(
      "SELECT o.id, o.status, o.company_id, r.title, r.budget_currency,"
      " (r.status = 'open' AND r.expiry_date >= ?) FROM work_request_offers o"
      " JOIN work_requests r ON r.id = o.work_request_id WHERE o.id = ?",
      today(), id);
  if (!st.step()) throw ApiError::not_found("offer-not-found");
  if (st.i64(2) != ctx.company_id()) throw ApiError::forbidden("offer-access-denied");
  return {st.i64(0), st.text(1), st.text(3), st.text(4), st.boolean(5)};
}

void not_allowed() {
  throw ApiError(422, "status-transition-not-allowed");
}

// Changes a pending offer's fields, or moves it to `canceled` or `request_rejected`.
Response update(Context& ctx) {
  const auto body = ctx.body();
  if (!body.is_object()) throw ApiError(422, "invalid-body");
  db::Transaction tx(ctx.db());
  const auto offer = own_offer(ctx);
  const auto now = db::now();
  // Without offer fields the body is a status change. Only a pending offer may move, and only to
  // canceled or request_rejected. The request does not need to be active for this.
  if (!has_offer_fields(body)) {
    http::FieldReader r(body, "");
    const auto status = r.text("status", 30);
    if (!status && !r.has_error("status")) r.add("status", "status-is-required");
    r.throw_if_any();
    if ((*status != "canceled" && *status != "request_rejected") || offer.status != "pending")
      not_allowed();
    ctx.db().exec("UPDATE work_request_offers SET status = ?, updated_at = ? WHERE id = ?", *status,
                  now, offer.id);
  } else {
    // With offer fields, a status key is allowed only if it is "pending". The offer must still be
    // pending and its request active before the fields are read again and the search text is
    // rebuilt.
    if (body.contains("status") && body["status"] != "pending") not_allowed();
    if (offer.status != "pending") not_allowed();
    if (!offer.request_active) throw ApiError(422, "work-request-is-not-active");
    auto values = read_offer(body, offer.currency);
    values.emplace_back("search_text", db::Value::of(offer_search_text(offer.title, values)));
    values.emplace_back("updated_at", db::Value::of(now));
    offers_table().update(ctx.db(), ctx.company_id(), offer.id, values);
  }
  tx.commit();
  return Response::json(offers_json(ctx, {offer.id}, true)[0]);
}

// Marks an accepted offer as handed to a quote. Calling it again on a `quote_created`
// offer is allowed, so an abandoned quote wizard can be opened once more.
Response convert(Context& ctx) {
  db::Transaction tx(ctx.db());
  const auto offer = own_offer(ctx);
  // Both accepted and quote_created end as quote_created, so a repeated call changes only
  // updated_at.
  if (offer.status != "accepted" && offer.status != "quote_created") not_allowed();
  ctx.db().exec(
      "UPDATE work_request_offers SET status = 'quote_created', updated_at = ? WHERE id = ?",
      db::now(), offer.id);
  tx.commit();
  return Response::json(offers_json(ctx, {offer.id}, true)[0]);
}

Response remove(Context& ctx) {
  db::Transaction tx(ctx.db());
  const auto offer = own_offer(ctx);
  // Only a pending offer may be deleted.
  if (offer.status != "pending") not_allowed();
  offers_table().remove(ctx.db(), ctx.company_id(), offer.id);
  tx.commit();
  return Response::empty(204);
}

}  // namespace

void install_offer_routes(App& app) {
  // Sort indexes for the my-offers list are ensured at install, before the route can serve it.
  http::ensure_sort_indexes(app.db.conn(), my_offers_list());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/work-requests/offers";
  r.get(base + "/my", company("work_requests", "view"),
        [](Context& ctx) { return http::run_list(ctx, my_offers_list()); });
  // Creating, editing and deleting each need their own work_requests permission. The quote
  // handover shares the edit permission.
  r.post(base, company("work_requests", "create"), create);
  r.post(base + "/{offerId}", company("work_requests", "edit"), update);
  r.post(base + "/{offerId}/convert-to-quote", company("work_requests", "edit"), convert);
  r.del(base + "/{offerId}", company("work_requests", "delete"), remove);
}

}  // namespace kelvane::work_requests
