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
  // Rates are stored as integer millionths of a unit per euro, so a stored 1085000 reads back as
  // 1.085000; a currency with no row gives nullopt rather than zero.
  auto st = conn.query("SELECT per_euro_e6 FROM currency_rates WHERE currency = ?", currency);
  if (!st.step()) return std::nullopt;
  return money::Decimal::from_units(st.i64(0), 6);
}

// The index description is built once, on the first call, and the same object is returned to every
// later search.
const db::TextIndex& price_text_index() {
  static const db::TextIndex index{"price_search_text", "price_search", "search_text", "item_id"};
  return index;
}

namespace {

using http::ApiError;
using http::Context;
using http::Response;

// How many of the company's cheapest items the first pass reads before it falls back
// to the text index: enough for common words, little for rare ones.
constexpr std::int64_t kCheapestWalk = 2000;

// Matching item ids, cheapest first. A common word fills the page from the cheapest
// few thousand items at once; otherwise the company's text index finds every match and
// only those are sorted.
std::vector<std::int64_t> matching_ids(Context& ctx, const std::string& folded,
                                       std::optional<std::int64_t> supplier_id,
                                       const std::string& kind, int limit) {
  // The supplier and kind conditions are built once as one SQL fragment with its values in
  // placeholder order, and both passes below append them, so the two passes filter alike.
  auto& conn = ctx.db();
  std::string filters;
  std::vector<db::Value> filter_values;
  if (supplier_id) {
    filters += " AND ps.supplier_id = ?";
    filter_values.push_back(db::Value::of(*supplier_id));
  }
  if (!kind.empty()) {
    filters += " AND ps.kind = ?";
    filter_values.push_back(db::Value::of(kind));
  }
  std::vector<std::int64_t> ids;
  {
    // Values must follow the placeholders in order: company, the optional filters, the walk size,
    // the folded text, then the page limit.
    std::vector<db::Value> values{db::Value::of(ctx.company_id())};
    for (const auto& v : filter_values) values.push_back(v);
    values.push_back(db::Value::of(kCheapestWalk));
    values.push_back(db::Value::of(folded));
    values.push_back(db::Value::of(static_cast<std::int64_t>(limit)));
    // The inner query takes the company's cheapest 2000 rows by sort_key, with item_id breaking
    // ties. The outer query keeps the rows whose text contains the term. Because both use the same
    // order and the walk is a prefix of it, a full page found here is exactly the first page of
    // all matches.
    auto st = conn.query_values(
        "SELECT item_id FROM (SELECT ps.item_id, ps.search_text, ps.sort_key FROM price_search ps "
        "WHERE ps.company_id = ?" +
            filters +
            " ORDER BY ps.sort_key, ps.item_id LIMIT ?) WHERE instr(search_text, ?) > 0 "
            "ORDER BY sort_key, item_id LIMIT ?",
        values);
    while (st.step()) ids.push_back(st.i64(0));
  }
  // Only a full page can be trusted. With limit 100 and 40 hits, matches beyond the 2000th item
  // may still exist, so the partial result is dropped and the second pass starts over.
  if (static_cast<int>(ids.size()) >= limit) return ids;
  ids.clear();
  // The company's matches from its stretch of the text index (substrings from three
  // characters, word starts below), looked up by key and sorted: a rare word costs only
  // its own matches.
  std::vector<db::Value> values;
  std::string sql;
  // When the index yields no SQL for this term, the code falls back to scanning the company's rows
  // with instr. The "+" on company_id keeps that check off the index, so the id subquery drives
  // the lookup.
  if (auto m = db::company_matches(price_text_index(), ctx.company_id(), folded); !m.sql.empty()) {
    values = std::move(m.values);
    sql = "SELECT ps.item_id FROM price_search ps WHERE ps.item_id IN (" + m.sql +
          ") AND +ps.company_id = ?";
  } else {
    sql =
        "SELECT ps.item_id FROM price_search ps WHERE ps.company_id = ? AND instr(ps.search_text, "
        "?) > 0";
  }
  // In the fallback branch this company id is the only value so far, so the folded text is added
  // next to fill the instr placeholder. In the index branch, the match values come before it.
  values.push_back(db::Value::of(ctx.company_id()));
  if (values.size() == 1) values.push_back(db::Value::of(folded));
  sql += filters;
  for (const auto& v : filter_values) values.push_back(v);
  values.push_back(db::Value::of(static_cast<std::int64_t>(limit)));
  // Both passes return ids in the same sort_key, item_id order, capped at the page limit.
  auto st = conn.query_values(sql + " ORDER BY ps.sort_key, ps.item_id LIMIT ?", values);
  while (st.step()) ids.push_back(st.i64(0));
  return ids;
}

json search_rows(Context& ctx, const std::string& q, std::optional<std::int64_t> supplier_id,
                 const std::string& kind, int limit) {
  const auto ids = matching_ids(ctx, fold(q), supplier_id, kind, limit);
  json out = json::array();
  // No matching ids means an empty array, without running the detail query.
  if (ids.empty()) return out;
  // One placeholder per id. The company id goes first in values because its placeholder comes
  // before the IN list.
  std::string placeholders;
  std::vector<db::Value> values{db::Value::of(ctx.company_id())};
  for (auto id : ids) {
    placeholders += placeholders.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  // The rows are re-read in the same sort_key, item_id order as the ids, so the output keeps the
  // cheapest-first order. The company check is applied again here.
  auto st = ctx.db().query_values(
      "SELECT i.id, i.name, i.catalog_number, i.variant, i.inventory_item_id, s.id, s.name, p.id, "
      "p.name, p.kind, i.unit, i.unit_price_e4, i.effective_price_e4, p.currency, v.number, "
      "v.valid_from, v.published_at "
      "FROM price_search ps JOIN price_list_items i ON i.id = ps.item_id "
      "JOIN price_list_versions v ON v.id = i.version_id "
      "JOIN price_lists p ON p.id = ps.price_list_id "
      "LEFT JOIN suppliers s ON s.id = p.supplier_id "
      // "+" keeps the company check off the index: the ids are looked up by key.
      "WHERE +ps.company_id = ? AND ps.item_id IN (" +
          placeholders + ") ORDER BY ps.sort_key, ps.item_id",
      values);
  // Nullable text columns become JSON null instead of an empty string.
  auto text = [&](int col) { return st.is_null(col) ? json(nullptr) : json(st.text(col)); };
  while (st.step()) {
    // The supplier and inventory objects collapse to null when their ids are NULL. Prices go
    // through e4_json, and published_at is turned into ISO time only when set.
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
  // The 255 limit counts bytes after trimming.
  const std::string q = http::trim(ctx.req.query_param("q"));
  if (q.size() > 255) throw ApiError::field("q", "invalid-filter-value");
  std::optional<std::int64_t> supplier;
  const auto& raw_supplier = ctx.req.query_param("supplier_id");
  if (!raw_supplier.empty()) {
    // At most 18 digits and no sign, so std::stoll cannot overflow: 999999999999999999 is below
    // the int64 maximum of 9223372036854775807.
    if (raw_supplier.size() > 18 ||
        raw_supplier.find_first_not_of("0123456789") != std::string::npos)
      throw ApiError::field("supplier_id", "invalid-filter-value");
    supplier = std::stoll(raw_supplier);
  }
  const auto& kind = ctx.req.query_param("kind");
  if (!kind.empty() && std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
    throw ApiError::field("kind", "invalid-filter-value");
  // Filters are validated even for short queries. A term under two characters (counted in UTF-8
  // code points) then returns empty results without touching the database.
  if (http::utf8_length(q) < 2) return Response::json({{"results", json::array()}});
  return Response::json({{"results", search_rows(ctx, q, supplier, kind, 100)}});
}

// Suggestions are capped at 15 rows with no supplier or kind filter. The effective price is
// preferred and the unit price used only when it is null.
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

// Exactly three ASCII capitals: "usd" and "EURO" are both rejected.
bool is_currency_code(const std::string& s) {
  return s.size() == 3 && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

Response rates(Context& ctx) {
  const auto from = ctx.req.query_param("from"), to = ctx.req.query_param("to");
  http::FieldErrors errors;
  // Both fields are checked before throwing, so one response reports every bad code.
  if (!is_currency_code(from)) errors.add("from", "currency-must-be-3-characters");
  if (!is_currency_code(to)) errors.add("to", "currency-must-be-3-characters");
  errors.throw_if_any();
  auto& conn = ctx.db();
  // The rate is per_euro(to) divided by per_euro(from) to 6 places. For example, from 1.08 to 0.85
  // gives about 0.787037 units of `to` per unit of `from`.
  const auto a = per_euro(conn, from), b = per_euro(conn, to);
  if (!a || !b) throw ApiError::not_found("currency-rate-not-found");
  // An aggregate always returns one row, and both currencies were found above, so MAX is not NULL
  // here. It is the later update time of the two rates.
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
  // Search and suggestions are limited to company members with view rights on their module. Rates
  // need only a signed-in user.
  r.get("companies/price-lists/search", company("pricing", "view"), search);
  r.get("companies/quotes/item-suggestions", company("quotes", "view"), item_suggestions);
  r.get("currencies/rates", http::guard::signed_in(), rates);
}

}  // namespace kelvane::pricing
