/*
 * Implements company-scoped record helpers. parse_id turns a path segment into a positive id, and
 * find_in_company fetches one row limited to ctx.company_id(). usage_counts, detach_references and
 * linked_page walk ctx.app.references, filtering by target, to count, clear or page the rows that
 * point at one id. Each of their queries binds both the id and the caller's company id, so other
 * companies' rows are never counted, changed or listed.
 */
#include "core/http/records.hpp"

#include "core/app.hpp"
#include "core/http/list_query.hpp"

namespace kelvane::http {

std::optional<std::int64_t> parse_id(std::string_view v) {
  // The 18-digit cap keeps std::stoll inside the int64 range (19 digits can reach about 9.2e18),
  // so it cannot throw out_of_range. The digit check rejects signs and blanks.
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const std::int64_t id = std::stoll(std::string(v));
  // "0" or "000" passes the digit check but is still refused here.
  if (id <= 0) return std::nullopt;
  return id;
}

json find_in_company(Context& ctx, const db::Table& table, std::int64_t id,
                     const std::string& not_found_code) {
  auto st = ctx.db().query("SELECT " + table.select_list() + " FROM " + table.name() +
                               " WHERE id = ? AND company_id = ?",
                           id, ctx.company_id());
  // A missing row and another company's row give the same 404, so ids of other companies are not
  // revealed.
  if (!st.step()) throw ApiError::not_found(not_found_code);
  return table.row_to_json(st);
}

json usage_counts(Context& ctx, std::string_view target, std::int64_t id,
                  const std::vector<std::string>& usage_keys) {
  json out = json::object();
  std::int64_t total = 0;
  for (const auto& key : usage_keys) {
    std::int64_t n = 0;
    // Several references may share a usage key, and their counts add into one n. For example, key
    // "orders" with two references counting 3 and 2 yields {"orders_count":5,"total":5}.
    for (const auto& r : ctx.app.references) {
      if (r.target != target || r.usage_key != key) continue;
      auto st = ctx.db().query(
          "SELECT COUNT(*) FROM " + r.table + " WHERE " + r.column + " = ? AND company_id = ?", id,
          ctx.company_id());
      // COUNT(*) always yields one row, so the step result is not checked.
      st.step();
      n += st.i64(0);
    }
    out[key + "_count"] = n;
    total += n;
  }
  out["total"] = total;
  return out;
}

void detach_references(Context& ctx, std::string_view target, std::int64_t id) {
  for (const auto& r : ctx.app.references) {
    if (r.target != target) continue;
    ctx.db().exec("UPDATE " + r.table + " SET " + r.column + " = NULL WHERE " + r.column +
                      " = ? AND company_id = ?",
                  id, ctx.company_id());
  }
}

json linked_page(Context& ctx, std::string_view target, std::string_view table, std::int64_t id) {
  ListSpec spec;
  // Only id is sortable and search is turned off, so the request's list query can choose page,
  // size and direction but nothing else.
  spec.sort_columns = {{"id", "id"}};
  spec.default_sort = "id";
  spec.default_dir = "desc";
  spec.search_param.clear();
  const auto q = parse_list_query(ctx.req, spec);
  const Reference* ref = nullptr;
  for (const auto& r : ctx.app.references)
    if (r.target == target && r.table == table && r.rows) ref = &r;
  if (!ref) return paged(json::array(), 0, q);
  auto& conn = ctx.db();
  const std::string from =
      " FROM " + ref->table + " WHERE " + ref->column + " = ? AND company_id = ?";
  // The count uses the same FROM/WHERE clause as the page query, so total agrees with the rows
  // being paged.
  auto count = conn.query("SELECT COUNT(*)" + from, id, ctx.company_id());
  count.step();
  const auto total = count.i64(0);
  json rows = json::array();
  auto st = conn.query(
      "SELECT " + ref->rows->select_list() + from + " ORDER BY " + q.order_by + " LIMIT ? OFFSET ?",
      id, ctx.company_id(), static_cast<std::int64_t>(q.limit), q.offset());
  while (st.step()) rows.push_back(ref->rows->row_to_json(st));
  return paged(std::move(rows), total, q);
}

}  // namespace kelvane::http
