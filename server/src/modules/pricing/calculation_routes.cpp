// Calculations: priced lists of items with a margin and a client budget; the
// stored totals come from the estimate engine.
#include <string>
#include <vector>

#include "core/http/list_runner.hpp"
#include "core/http/validate.hpp"
#include "estimate.hpp"
#include "price_list_rules.hpp"
#include "pricing.hpp"

namespace kelvane::pricing {
// Stores and serves priced calculations for the caller's company. Create and update validate the
// body with read_estimate and compute rounded totals with estimate_totals. In one transaction they
// then write the calculation row and fully replace its item rows, with money and percentages
// stored as integers scaled by 10^4. Every read goes through row_json, which also converts net and
// gross into the display currency at the stored reference rates. Each query filters by company_id,
// and each write first calls load_calculation, so a foreign or missing id ends in
// calculation-not-found before anything changes.
const db::TextIndex& calculations_text_index() {
  static const db::TextIndex index{"calculations_text", "calculations", "search_text"};
  return index;
}

namespace {

using http::ApiError;
using http::Context;
using http::Response;
using money::Decimal;

// Every calculation's totals are also shown in this currency, whatever currency the calculation is
// priced in.
constexpr const char* kDisplayCurrency = "PLN";

// Conversion of an amount into the display currency at the reference rates.
json conversion(db::Connection& conn, const Decimal& amount, const std::string& currency) {
  const auto from = per_euro(conn, currency), to = per_euro(conn, kDisplayCurrency);
  // If either reference rate is unavailable, the whole conversion is JSON null rather than a
  // partial block.
  if (!from || !to) return nullptr;
  // The cross rate is to ÷ from, kept to 6 decimals: with 4.0 for the source and 4.3 for the
  // display currency it is 1.075, so 100 becomes 107.5 before round_money.
  const auto rate = Decimal::divide(*to, *from, 6);
  // The reported timestamp is the newer of the two currencies' update times.
  auto st = conn.query("SELECT MAX(updated_at) FROM currency_rates WHERE currency IN (?, ?)",
                       currency, std::string(kDisplayCurrency));
  st.step();
  return {{"converted_amount", money::round_money(amount * rate, kDisplayCurrency).to_json()},
          {"target_currency", kDisplayCurrency},
          {"exchange_rate", rate.to_json()},
          {"rate_updated_at", db::iso_time(st.i64(0))}};
}

// row_json reads these columns by position, so adding or moving one means updating every
// st.i64/st.text index there.
constexpr const char* kColumns =
    "id, name, status, currency, margin_percent_e4, client_budget_e4, client_budget_currency, "
    "items_count, total_net_e4, total_gross_e4, created_at, updated_at";

// Money and percentages come back from e4 integers, so total_net_e4 123450000 becomes 12345.
// Nullable name and budget fields map to JSON null, and each row triggers two conversion lookups.
json row_json(db::Connection& conn, db::Stmt& st) {
  const auto net = from_e4(st.i64(8)), gross = from_e4(st.i64(9));
  const std::string currency = st.text(3);
  return {{"id", st.i64(0)},
          {"name", st.is_null(1) ? json(nullptr) : json(st.text(1))},
          {"status", st.text(2)},
          {"currency", currency},
          {"margin_percent", from_e4(st.i64(4)).to_json()},
          {"client_budget", e4_json(st.opt_i64(5))},
          {"client_budget_currency", st.is_null(6) ? json(nullptr) : json(st.text(6))},
          {"items_count", st.i64(7)},
          {"total_net", net.to_json()},
          {"total_gross", gross.to_json()},
          {"total_net_converted", conversion(conn, net, currency)},
          {"total_gross_converted", conversion(conn, gross, currency)},
          {"created_at", db::iso_time(st.i64(10))},
          {"updated_at", db::iso_time(st.i64(11))}};
}

// Throws calculation-not-found when no row matches for this company, which is also how the write
// handlers check ownership. with_items adds the item rows.
json load_calculation(Context& ctx, std::int64_t id, bool with_items) {
  auto& conn = ctx.db();
  auto st = conn.query(
      std::string("SELECT ") + kColumns + " FROM calculations WHERE id = ? AND company_id = ?", id,
      ctx.company_id());
  if (!st.step()) throw ApiError::not_found("calculation-not-found");
  auto out = row_json(conn, st);
  if (!with_items) return out;
  json items = json::array();
  // Items come back in sort_order, which write_items assigns as 0, 1, 2… in request order; id only
  // breaks ties.
  auto it = conn.query(
      "SELECT name, unit_price_e4, quantity_e4, unit, vat_rate, discount_percent_e4, "
      "margin_percent_e4, price_list_item_id, supplier_name, sort_order FROM calculation_items "
      "WHERE calculation_id = ? ORDER BY sort_order, id",
      id);
  while (it.step()) {
    items.push_back({{"name", it.text(0)},
                     {"unit_price", from_e4(it.i64(1)).to_json()},
                     {"quantity", from_e4(it.i64(2)).to_json()},
                     {"unit", it.is_null(3) ? json(nullptr) : json(it.text(3))},
                     {"vat_rate", it.text(4)},
                     {"discount_percent", from_e4(it.i64(5)).to_json()},
                     {"margin_percent", from_e4(it.i64(6)).to_json()},
                     {"price_list_item_id", it.is_null(7) ? json(nullptr) : json(it.i64(7))},
                     {"supplier_name", it.is_null(8) ? json(nullptr) : json(it.text(8))},
                     {"sort_order", it.i64(9)}});
  }
  out["items"] = std::move(items);
  return out;
}

// Collects every field error from read_estimate and throws them together, so one response lists
// all problems.
EstimateInput read_body(Context& ctx) {
  http::FieldErrors errors;
  auto in = read_estimate(ctx.body(), errors);
  errors.throw_if_any();
  return in;
}

// Replaces rather than merges: all existing items are deleted, then the request rows are inserted
// with sort_order counting from 0. Callers run it inside their transaction after the calculation
// row exists.
void write_items(db::Connection& conn, std::int64_t id, const EstimateInput& in) {
  conn.exec("DELETE FROM calculation_items WHERE calculation_id = ?", id);
  int order = 0;
  for (const auto& r : in.rows) {
    conn.exec(
        "INSERT INTO calculation_items (calculation_id, sort_order, name, price_list_item_id, "
        "supplier_name, unit, quantity_e4, unit_price_e4, discount_percent_e4, "
        "margin_percent_e4, vat_rate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, order++, r.name, r.price_list_item_id, r.supplier_name, r.unit, r.quantity.to_units(4),
        r.unit_price.to_units(4), r.discount_percent.to_units(4), r.margin_percent.to_units(4),
        r.vat_rate);
  }
}

// Totals are computed from the input, never taken from the client. status is not set here, and
// created_by is null when user_id is not positive.
std::int64_t insert_calculation(db::Connection& conn, std::int64_t company_id, std::int64_t user_id,
                                const EstimateInput& in) {
  const auto t = estimate_totals(in);
  const auto now = db::now();
  conn.exec(
      "INSERT INTO calculations (company_id, name, currency, margin_percent_e4, client_budget_e4, "
      "client_budget_currency, items_count, total_net_e4, total_vat_e4, total_gross_e4, "
      "search_text, created_by, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company_id, in.name, in.currency, in.margin_percent.to_units(4), to_e4(in.client_budget),
      in.client_budget_currency, static_cast<std::int64_t>(in.rows.size()), t.net.to_units(4),
      t.vat.to_units(4), t.gross.to_units(4), fold(in.name.value_or("")),
      user_id > 0 ? std::optional<std::int64_t>(user_id) : std::nullopt, now, now);
  // The id is read before write_items, whose inserts would change the last inserted id.
  const auto id = conn.last_insert_id();
  write_items(conn, id, in);
  return id;
}

// The page's calculations, in the order of `ids`.
json list_rows(Context& ctx, const std::vector<std::int64_t>& ids) {
  auto& conn = ctx.db();
  json rows = json::array();
  for (auto id : ids) {
    auto st = conn.query(
        std::string("SELECT ") + kColumns + " FROM calculations WHERE id = ? AND company_id = ?",
        id, ctx.company_id());
    // An id with no matching row for this company is skipped, so a page can hold fewer rows than
    // ids.
    if (st.step()) rows.push_back(row_json(conn, st));
  }
  return rows;
}

// Built once on first use. install_calculation_routes also calls it while registering routes, to
// create the sort indexes.
const http::ListDef& list_def() {
  static const db::Table table{"calculations", {}};
  static const http::ListDef def = [] {
    http::ListSpec spec;
    spec.sort_columns = {
        {"id", "id"}, {"name", "name COLLATE NOCASE"}, {"created_at", "created_at"}};
    spec.default_sort = "id";
    spec.default_dir = "desc";
    // The status filter accepts only the three known values; currency accepts any text.
    spec.filters = {
        {"status",
         {"status", http::ListSpec::FilterType::text, {"draft", "finalized", "archived"}}},
        {"currency", {"currency", http::ListSpec::FilterType::text, {}}},
    };
    // Page size is capped at 100 and search text at 255 bytes.
    spec.max_limit = 100;
    spec.max_search_bytes = 255;
    return http::ListDef{
        .table = table, .spec = spec, .text_index = calculations_text_index(), .rows = list_rows};
  }();
  return def;
}

Response list(Context& ctx) {
  return http::run_list(ctx, list_def());
}

Response create(Context& ctx) {
  const auto in = read_body(ctx);
  auto& conn = ctx.db();
  // The calculation and its items are committed together. The response is read back after commit,
  // with items and status 201.
  db::Transaction tx(conn);
  const auto id = insert_calculation(conn, ctx.company_id(), ctx.user_id(), in);
  tx.commit();
  return Response::json(load_calculation(ctx, id, true), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("calculationId", "calculation-not-found");
  // The body is validated before the transaction opens, so invalid input never starts one.
  const auto in = read_body(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Throws calculation-not-found for a missing or foreign id before any write; the returned row is
  // discarded.
  load_calculation(ctx, id, false);
  // Totals are recomputed from the new rows, while status and created_at are left as they were.
  const auto t = estimate_totals(in);
  conn.exec(
      "UPDATE calculations SET name = ?, currency = ?, margin_percent_e4 = ?, client_budget_e4 = "
      "?, client_budget_currency = ?, items_count = ?, total_net_e4 = ?, total_vat_e4 = ?, "
      "total_gross_e4 = ?, search_text = ?, updated_at = ? WHERE id = ? AND company_id = ?",
      in.name, in.currency, in.margin_percent.to_units(4), to_e4(in.client_budget),
      in.client_budget_currency, static_cast<std::int64_t>(in.rows.size()), t.net.to_units(4),
      t.vat.to_units(4), t.gross.to_units(4), fold(in.name.value_or("")), db::now(), id,
      ctx.company_id());
  write_items(conn, id, in);
  tx.commit();
  return Response::json(load_calculation(ctx, id, true));
}

Response set_status(Context& ctx) {
  const auto id = ctx.id_param("calculationId", "calculation-not-found");
  http::FieldErrors errors;
  const auto status = http::get_string(ctx.body(), "status", errors);
  // A missing or non-string status is already reported by get_string, so the allowed-values check
  // runs only when it hasn't been, giving one error per field.
  if (!errors.has("status") && status != "draft" && status != "finalized" && status != "archived")
    errors.add("status", "status-is-invalid");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_calculation(ctx, id, false);
  conn.exec("UPDATE calculations SET status = ?, updated_at = ? WHERE id = ? AND company_id = ?",
            status, db::now(), id, ctx.company_id());
  tx.commit();
  // Returns the calculation without items, unlike create and update.
  return Response::json(load_calculation(ctx, id, false));
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("calculationId", "calculation-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_calculation(ctx, id, false);
  // Only the calculation row is deleted by this statement, and the response is 204 with no body.
  conn.exec("DELETE FROM calculations WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  return Response::empty(204);
}

}  // namespace

// Applies the same validation as the HTTP path but opens no transaction of its own. It throws on
// invalid input and leaves committing to the caller.
std::int64_t seed_calculation(db::Connection& conn, std::int64_t company_id, std::int64_t user_id,
                              const json& body) {
  http::FieldErrors errors;
  const auto in = read_estimate(body, errors);
  errors.throw_if_any();
  return insert_calculation(conn, company_id, user_id, in);
}

void install_calculation_routes(App& app) {
  // Sort indexes are ensured before any route is registered.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/pricing/calculations";
  // Permissions are view for list and single read, create for POST, edit for full update and
  // status change, and delete for DELETE.
  r.get(base, company("pricing", "view"), list);
  r.post(base, company("pricing", "create"), create);
  r.get(base + "/{calculationId}", company("pricing", "view"), [](Context& ctx) {
    return Response::json(
        load_calculation(ctx, ctx.id_param("calculationId", "calculation-not-found"), true));
  });
  r.put(base + "/{calculationId}", company("pricing", "edit"), update);
  r.patch(base + "/{calculationId}/status", company("pricing", "edit"), set_status);
  r.del(base + "/{calculationId}", company("pricing", "delete"), remove);
}

}  // namespace kelvane::pricing
