// "Find a price" across the current versions of active lists, item suggestions
// for estimates, and exchange rates.
#include <algorithm>
#include <string>
#include <vector>

#include "core/http/list_query.hpp"
#include "core/http/validate.hpp"
#include "price_list_store.hpp"

namespace kelvane::pricing {

// Euro reference rate of a currency (units per euro); nullopt when unknown.
std::optional<money::Decimal> per_euro(db::Connection& conn, const std::string& currency) {
  auto st = conn.query("SELECT per_euro_e6 FROM currency_rates WHERE currency = ?", currency);
  if (!st.step()) return std::nullopt;
  return money::Decimal::from_units(st.i64(0), 6);
}

namespace {

using http::ApiError;
using http::Context;
using http::Response;

bool long_enough_for_trigrams(const std::string& folded) {
  return http::utf8_length(folded) >= 3;
}

json search_rows(Context& ctx, const std::string& q, std::optional<std::int64_t> supplier_id,
                 const std::string& kind, int limit) {
  const std::string folded = fold(q);
  std::vector<db::Value> values{db::Value::of(ctx.company_id())};
  std::string where = " WHERE ps.company_id = ?";
  if (long_enough_for_trigrams(folded)) {
    std::string phrase = "\"";
    for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    phrase += "\"";
    where +=
        " AND ps.item_id IN (SELECT rowid FROM price_search_fts WHERE price_search_fts MATCH ?)";
    values.push_back(db::Value::of(phrase));
  } else {
    where += " AND ps.search_text LIKE ? ESCAPE '\\'";
    values.push_back(db::Value::of(http::like_pattern(folded)));
  }
  if (supplier_id) {
    where += " AND p.supplier_id = ?";
    values.push_back(db::Value::of(*supplier_id));
  }
  if (!kind.empty()) {
    where += " AND p.kind = ?";
    values.push_back(db::Value::of(kind));
  }
  values.push_back(db::Value::of(static_cast<std::int64_t>(limit)));
  // Cheapest first across currencies: prices compared in euro at the reference rates;
  // items without a price come last.
  auto st = ctx.db().query_values(
      "SELECT i.id, i.name, i.catalog_number, i.variant, i.inventory_item_id, s.id, s.name, p.id, "
      "p.name, p.kind, i.unit, i.unit_price_e4, i.effective_price_e4, p.currency, v.number, "
      "v.valid_from, v.published_at "
      "FROM price_search ps JOIN price_list_items i ON i.id = ps.item_id "
      "JOIN price_list_versions v ON v.id = i.version_id "
      "JOIN price_lists p ON p.id = ps.price_list_id "
      "LEFT JOIN suppliers s ON s.id = p.supplier_id "
      "LEFT JOIN currency_rates r ON r.currency = p.currency" +
          where +
          " ORDER BY i.effective_price_e4 IS NULL, "
          "CAST(i.effective_price_e4 AS REAL) / coalesce(r.per_euro_e6, 1000000), i.id "
          "LIMIT ?",
      values);
  json out = json::array();
  auto text = [&](int col) { return st.is_null(col) ? json(nullptr) : json(st.text(col)); };
  while (st.step()) {
    out.push_back(
        {{"id", st.i64(0)},
         {"name", st.text(1)},
         {"catalog_number", text(2)},
         {"variant", text(3)},
         {"inventory_item", st.is_null(4) ? json(nullptr) : json{{"id", st.i64(4)}}},
         {"supplier",
          st.is_null(5) ? json(nullptr) : json{{"id", st.i64(5)}, {"name", st.text(6)}}},
         {"price_list", {{"id", st.i64(7)}, {"name", st.text(8)}, {"kind", st.text(9)}}},
         {"unit", text(10)},
         {"unit_price", e4_json(st.opt_i64(11))},
         {"effective_price", e4_json(st.opt_i64(12))},
         {"currency", st.text(13)},
         {"version",
          {{"number", st.i64(14)},
           {"valid_from", text(15)},
           {"published_at", st.is_null(16) ? json(nullptr) : json(db::iso_time(st.i64(16)))}}}});
  }
  return out;
}

Response search(Context& ctx) {
  const std::string q = http::trim(ctx.req.query_param("q"));
  if (q.size() > 255) throw ApiError::field("q", "invalid-filter-value");
  std::optional<std::int64_t> supplier;
  const auto& raw_supplier = ctx.req.query_param("supplier_id");
  if (!raw_supplier.empty()) {
    if (raw_supplier.size() > 18 ||
        raw_supplier.find_first_not_of("0123456789") != std::string::npos)
      throw ApiError::field("supplier_id", "invalid-filter-value");
    supplier = std::stoll(raw_supplier);
  }
  const auto& kind = ctx.req.query_param("kind");
  if (!kind.empty() && std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
    throw ApiError::field("kind", "invalid-filter-value");
  if (http::utf8_length(q) < 2) return Response::json({{"results", json::array()}});
  return Response::json({{"results", search_rows(ctx, q, supplier, kind, 100)}});
}

Response item_suggestions(Context& ctx) {
  const std::string q = http::trim(ctx.req.query_param("search"));
  if (q.size() > 255) throw ApiError::field("search", "invalid-filter-value");
  json out = json::array();
  if (http::utf8_length(q) < 2) return Response::json(out);
  for (const auto& r : search_rows(ctx, q, std::nullopt, "", 15)) {
    out.push_back(
        {{"name", r["name"]},
         {"source", "pricing"},
         {"group_name", r["price_list"]["name"]},
         {"unit_price", r["effective_price"].is_null() ? r["unit_price"] : r["effective_price"]},
         {"unit", r["unit"]},
         {"currency", r["currency"]},
         {"price_list_item_id", r["id"]}});
  }
  return Response::json(out);
}

bool is_currency_code(const std::string& s) {
  return s.size() == 3 && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

Response rates(Context& ctx) {
  const auto from = ctx.req.query_param("from"), to = ctx.req.query_param("to");
  http::FieldErrors errors;
  if (!is_currency_code(from)) errors.add("from", "currency-must-be-3-characters");
  if (!is_currency_code(to)) errors.add("to", "currency-must-be-3-characters");
  errors.throw_if_any();
  auto& conn = ctx.db();
  const auto a = per_euro(conn, from), b = per_euro(conn, to);
  if (!a || !b) throw ApiError::not_found("currency-rate-not-found");
  auto st =
      conn.query("SELECT MAX(updated_at) FROM currency_rates WHERE currency IN (?, ?)", from, to);
  st.step();
  const auto rate = money::Decimal::divide(*b, *a, 6);
  return Response::json({{"from", from},
                         {"to", to},
                         {"rate", rate.to_json()},
                         {"rate_updated_at", db::iso_time(st.i64(0))}});
}

}  // namespace

void install_search_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/price-lists/search", company("pricing", "view"), search);
  r.get("companies/quotes/item-suggestions", company("quotes", "view"), item_suggestions);
  r.get("currencies/rates", http::guard::signed_in(), rates);
}

}  // namespace kelvane::pricing
