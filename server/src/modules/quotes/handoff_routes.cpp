// Hand-off of an accepted version to production: an order with the version's items
// (the same unit prices after the margin, the same discounts and VAT codes, so the
// same totals to the grosz) and its customer. A retry carrying the first request's
// Idempotency-Key answers the order made the first time.
#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "core/money/decimal.hpp"
#include "modules/orders/money.hpp"
#include "modules/orders/order_routes.hpp"
#include "modules/orders/order_store.hpp"
#include "modules/settings/settings.hpp"
#include "modules/stages/stages.hpp"
#include "handoff.hpp"
#include "quote_events.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// One requested assignment: a user for a stage of the chosen preset.
struct Assignee {
  std::int64_t stage_id, user_id;
};

// Accepts "YYYY-MM-DD HH:MM" followed by two more characters. The && chain only reaches std::stoi
// once both digits of each part are confirmed, so "25:00" fails on the hour check and never on an
// exception.
bool valid_schedule(const std::string& s) {
  // "YYYY-MM-DD HH:MM:00"
  return s.size() == 19 && orders::is_valid_date(s.substr(0, 10)) && s[10] == ' ' &&
         std::isdigit(static_cast<unsigned char>(s[11])) &&
         std::isdigit(static_cast<unsigned char>(s[12])) && s[13] == ':' &&
         std::isdigit(static_cast<unsigned char>(s[14])) &&
         std::isdigit(static_cast<unsigned char>(s[15])) && s[16] == ':' &&
         std::stoi(s.substr(11, 2)) < 24 && std::stoi(s.substr(14, 2)) < 60;
}

}  // namespace

std::pair<std::int64_t, std::string> create_order(db::Connection& conn, std::int64_t company,
                                                  const VersionRef& v, const HandoffInput& h,
                                                  std::int64_t user_id) {
  const auto& title = h.title;
  const auto& notes = h.notes;
  const auto& deadline = h.deadline;
  const auto& schedule = h.measurement_scheduled_at;
  // The version is read through version_json, and its items become order items.
  const auto ver = version_json(conn, company, v.id);
  orders::OrderInput in;
  in.has_items = true;
  for (const auto& it : ver["items"]) {
    orders::ItemInput item;
    item.name = it["name"].get<std::string>();
    if (it["unit"].is_string()) item.unit = it["unit"].get<std::string>();
    // Quantities are parsed with three decimals and unit prices with two. A discount percent such
    // as 12.5 becomes 1250 basis points.
    item.quantity = *orders::money::parse_fixed(it["quantity"], 3);
    item.unit_price = *orders::money::parse_fixed(it["unit_price"], 2);
    item.vat_rate = it["vat_rate"].get<std::string>();
    if (it["discount_percent"].is_number())
      item.discount_bp = orders::money::parse_fixed(it["discount_percent"], 2);
    in.items.push_back(std::move(item));
  }
  // Gross in hundredths. The advance is gross times the percent over 100, multiplied in __int128
  // so a large gross cannot overflow: 1234567 at 30% is 37037010 / 100, which div_round turns into
  // about 370370.
  const auto gross = money::Decimal::from_json(ver["totals"]["gross"])->to_units(2);
  std::int64_t required = 0;
  if (auto pct = settings::advance_required_percent(conn, company))
    required = static_cast<std::int64_t>(
        orders::money::div_round(static_cast<__int128>(gross) * *pct, 100));
  const auto now = db::now();
  const auto number = orders::next_order_number(conn, company, now);
  // The caller's title wins, then the version's title. If both are empty, the order number becomes
  // the title in the insert.
  const auto order_title = title.empty() ? ver["title"].get<std::string>() : title;
  // Empty strings are stored as no value rather than as "".
  auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); };
  const auto description = ver["description"].get<std::string>();
  // An order with a positive required advance starts as awaiting_advance, otherwise as active. The
  // start date is the date part of the measurement schedule.
  conn.exec(
      "INSERT INTO orders (company_id, order_number, title, status, priority, currency,"
      " payment_method, description, internal_notes, start_date, deadline, required_advance,"
      " stage_preset_id, quote_id, created_by, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company, number, order_title.empty() ? number : order_title,
      required > 0 ? "awaiting_advance" : "active", h.priority, ver["currency"].get<std::string>(),
      ver["payment_method"].is_string() ? std::optional(ver["payment_method"].get<std::string>())
                                        : std::nullopt,
      opt(description), opt(notes),
      schedule ? std::optional(schedule->substr(0, 10)) : std::nullopt, opt(deadline), required,
      h.preset_id, v.quote_id, user_id, now, now);
  const auto order_id = conn.last_insert_id();
  // The customer is read from the quote as it stands now and given to snapshot_customer.
  auto customer = conn.query("SELECT customer_id FROM quotes WHERE id = ?", v.quote_id);
  customer.step();
  orders::snapshot_customer(conn, company, order_id, customer.opt_i64(0));
  orders::save_rows(conn, company, order_id, in);
  // When the preset has a starting stage, the order enters it from no stage.
  if (auto start = stages::starting_stage(conn, h.preset_id))
    orders::move_to_stage(conn, company, order_id, std::nullopt, *start, user_id);
  // Totals and search text are rebuilt after the rows are saved.
  orders::recompute(conn, order_id);
  orders::refresh_search_text(conn, order_id);
  // Marking the version as converted makes a second hand-off fail with quote-already-converted,
  // unless it replays a key.
  conn.exec("UPDATE quote_versions SET converted_to_order_id = ?, updated_at = ? WHERE id = ?",
            order_id, now, v.id);
  return {order_id, number};
}

namespace {

// Answers a retry with the earlier order's id and number, marked as replayed in both the body and
// a header.
Response replay(db::Connection& conn, std::int64_t order_id) {
  auto st = conn.query("SELECT order_number FROM orders WHERE id = ?", order_id);
  st.step();
  auto res = Response::json({{"id", order_id}, {"order_number", st.text(0)}, {"replayed", true}});
  res.set_header("Idempotent-Replayed", "true");
  return res;
}

Response from_quote(Context& ctx) {
  // Besides the route's orders:create guard, the caller needs view rights on both orders and
  // quotes.
  if (!auth::has_permission(*ctx.company, "orders", "view") ||
      !auth::has_permission(*ctx.company, "quotes", "view"))
    throw ApiError::forbidden("no-module-permission");
  const auto body = ctx.body();
  FieldErrors e;
  const auto quote_id = http::get_int(body, "quote_id", e);
  const auto version_id = http::get_int(body, "quote_version_id", e);
  const auto preset_id = http::get_int(body, "stage_preset_id", e);
  // A missing or zero version id answers quote-version-not-found, and a missing or zero preset id
  // answers stage-preset-is-required.
  if (!e.has("quote_version_id") && !version_id)
    e.add("quote_version_id", "quote-version-not-found");
  if (!e.has("stage_preset_id") && !preset_id) e.add("stage_preset_id", "stage-preset-is-required");
  auto priority = http::get_string(body, "priority", e);
  // An empty priority means normal. Only the four listed values pass.
  if (priority.empty()) priority = "normal";
  if (priority != "low" && priority != "normal" && priority != "high" && priority != "urgent")
    e.add("priority", "priority-invalid");
  auto title = http::trim(http::get_string(body, "title", e));
  if (http::utf8_length(title) > 255) e.add("title", "title-too-long");
  // Only the first ten characters are kept, so a value with a time part keeps just its date.
  auto deadline = http::trim(http::get_string(body, "deadline", e)).substr(0, 10);
  if (!deadline.empty() && !orders::is_valid_date(deadline)) e.add("deadline", "invalid-date");
  auto notes = http::trim(http::get_string(body, "internal_notes", e));
  if (http::utf8_length(notes) > 5000) e.add("internal_notes", "notes-too-long");
  auto schedule = http::get_optional_string(body, "measurement_scheduled_at", e);
  if (schedule && !valid_schedule(*schedule)) e.add("measurement_scheduled_at", "invalid-date");
  std::vector<Assignee> assignees;
  if (body.contains("assignees") && !body["assignees"].is_null()) {
    if (!body["assignees"].is_array())
      e.add("assignees", "invalid-type");
    else
      for (const auto& a : body["assignees"]) {
        // Each entry must be an object with integer stage_id and user_id. The first bad entry
        // records one error and stops the loop.
        if (!a.is_object() || !a.contains("stage_id") || !a["stage_id"].is_number_integer() ||
            !a.contains("user_id") || !a["user_id"].is_number_integer()) {
          e.add("assignees", "invalid-type");
          break;
        }
        assignees.push_back({a["stage_id"].get<std::int64_t>(), a["user_id"].get<std::int64_t>()});
      }
  }
  e.throw_if_any();
  // An empty key means the request is not idempotent. Keys longer than 200 characters are
  // rejected.
  const auto key = http::trim(ctx.req.header("idempotency-key"));
  if (key.size() > 200) throw ApiError::bad_request("invalid-idempotency-key");
  auto& conn = ctx.db();
  const auto company = ctx.company_id();
  // One transaction covers the replay lookup, the checks, the order and the request record.
  db::Transaction tx(conn);
  const auto v = load_version(conn, company, *version_id);
  // quote_id is optional, but when given it must be the version's own quote.
  if (quote_id && *quote_id != v.quote_id)
    throw ApiError::field("quote_version_id", "quote-version-not-found");
  // The replay lookup runs before the status and conversion checks, so a retry after success gets
  // the first order instead of quote-already-converted. The join replays only when the key's order
  // is the one this version became.
  if (!key.empty()) {
    auto st = conn.query(
        "SELECT r.order_id FROM order_requests r JOIN quote_versions v"
        " ON v.converted_to_order_id = r.order_id WHERE r.company_id = ? AND"
        " r.idempotency_key = ? AND v.id = ?",
        company, key, v.id);
    if (st.step()) return replay(conn, st.i64(0));
  }
  if (v.status != "accepted") throw ApiError(422, "quote-not-accepted");
  if (v.converted_to_order_id) throw ApiError(422, "quote-already-converted");
  if (!stages::preset_exists(conn, company, *preset_id))
    throw ApiError::field("stage_preset_id", "stage-not-in-preset");
  // All assignees are validated before the order exists, so a bad one leaves nothing written.
  for (const auto& a : assignees) {
    auto stage = stages::find_stage(conn, company, a.stage_id);
    if (!stage || stage->preset_id != *preset_id) throw ApiError(422, "stage-not-in-preset");
    if (!auth::is_active_member(conn, a.user_id, company))
      throw ApiError(422, "user-not-in-company");
  }
  const auto [order_id, number] = create_order(
      conn, company, v, {*preset_id, priority, title, deadline, notes, schedule}, ctx.user_id());
  // The stage's name is the assignee's role. Because of ON CONFLICT, a user listed for two stages
  // keeps only the first stage's name.
  for (const auto& a : assignees) {
    auto stage = stages::find_stage(conn, company, a.stage_id);
    conn.exec(
        "INSERT INTO order_assignees (company_id, order_id, user_id, role, created_at)"
        " VALUES (?, ?, ?, ?, ?) ON CONFLICT (order_id, user_id) DO NOTHING",
        company, order_id, a.user_id, stage->name, db::now());
  }
  const auto now = db::now();
  const auto order_title = orders::order_title(conn, company, order_id);
  // The key is recorded in the same transaction as the order, so a key is stored only when its
  // order is.
  if (!key.empty())
    conn.exec(
        "INSERT INTO order_requests (company_id, idempotency_key, order_id, created_at)"
        " VALUES (?, ?, ?, ?)",
        company, key, order_id, now);
  tx.commit();
  // Events go out only after the commit.
  orders::publish_order_event(ctx, order_id, "order.created", order_title);
  publish_quote_event(ctx, v.quote_id, "quote.converted");
  return Response::json({{"id", order_id}, {"order_number", number}}, 201);
}

}  // namespace

void install_handoff_routes(App& app) {
  using http::guard::company;
  // Creating an order from a quote is guarded by orders:create. from_quote checks the view rights
  // itself.
  app.router.post("companies/orders/from-quote", company("orders", "create"), from_quote);
}

}  // namespace kelvane::quotes
