// Price lists: list, detail, create, edit, delete and the current items.
#include <unordered_map>
#include <string>
#include <vector>

#include "core/http/list_runner.hpp"
#include "core/http/validate.hpp"
#include "price_list_store.hpp"

namespace kelvane::pricing {

// The company-keyed text index of this list (its schema is a migration of the module).
const db::TextIndex& price_lists_text_index();

namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Built once on first use; the lambda fills a ListSpec and the result is kept in a function-local
// static. The API sort names map to SQL expressions, so "items_count" sorts by
// current_items_count, the column the V4 triggers keep in step with the published version.
const http::ListDef& list_def() {
  static const db::Table table{"price_lists", {}};
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {
        {"id", "id"},
        {"name", "name COLLATE NOCASE"},
        {"items_count", "current_items_count"},
        {"created_at", "created_at"},
    };
    s.default_sort = "name";
    s.default_dir = "asc";
    // "owner" filters on a computed expression: a list with no supplier is "internal", one with a
    // supplier is "supplier". "kind" accepts only the values in kKinds.
    s.filters = {
        {"owner",
         {"(CASE WHEN supplier_id IS NULL THEN 'internal' ELSE 'supplier' END)",
          http::ListSpec::FilterType::text,
          {"supplier", "internal"}}},
        {"kind", {"kind", http::ListSpec::FilterType::text, kKinds}},
        {"is_active", {"is_active", http::ListSpec::FilterType::boolean, {}}},
        {"supplier_id", {"supplier_id", http::ListSpec::FilterType::integer, {}}},
    };
    s.default_limit = 25;
    s.max_limit = 200;
    s.max_search_bytes = 255;
    return http::ListDef{.table = table,
                         .spec = s,
                         .text_index = price_lists_text_index(),
                         .rows = [](Context& ctx, const std::vector<std::int64_t>& ids) {
                           json rows = json::array();
                           for (auto id : ids) rows.push_back(load_price_list(ctx, id));
                           return rows;
                         }};
  }();
  return def;
}

// Throws at once, not through FieldErrors. It is scoped to the company, so another company's
// supplier id reads as nonexistent.
void check_supplier(Context& ctx, const PriceListInput& in) {
  if (!in.supplier_id) return;
  auto st = ctx.db().query("SELECT 1 FROM suppliers WHERE id = ? AND company_id = ?",
                           *in.supplier_id, ctx.company_id());
  if (!st.step()) throw ApiError::field("supplier_id", "supplier-does-not-exist");
}

// Folded name, plus the folded supplier name after the \x1f separator when there is a supplier.
// This is the text the list's search index reads.
std::string list_search_text(Context& ctx, const PriceListInput& in) {
  std::string s = fold(in.name);
  if (in.supplier_id) {
    // No company filter is needed here, since check_supplier has already confined the id to the
    // caller's company. A missing row just leaves the name alone.
    auto st = ctx.db().query("SELECT name FROM suppliers WHERE id = ?", *in.supplier_id);
    if (st.step()) s.append("\x1f").append(fold(st.text(0)));
  }
  return s;
}

Response create(Context& ctx) {
  http::FieldErrors errors;
  // `with_active` is false, so a new list is always inserted active, whatever the body says.
  auto in = read_price_list(ctx.body(), false, errors);
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  check_supplier(ctx, in);
  const auto now = db::now();
  conn.exec(
      "INSERT INTO price_lists (company_id, name, currency, kind, is_active, description, "
      "supplier_id, search_text, created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
      ctx.company_id(), in.name, in.currency, in.kind, in.description, in.supplier_id,
      list_search_text(ctx, in), now, now);
  // Read before commit, while the insert is still the connection's latest.
  const auto id = conn.last_insert_id();
  tx.commit();
  return Response::json(load_price_list(ctx, id), 201);
}

// Field errors are gathered first but thrown only after require_price_list, so a missing list
// answers 404 even when the body is also invalid.
Response update(Context& ctx) {
  const auto id = ctx.id_param("priceListId", "price-list-not-found");
  http::FieldErrors errors;
  auto in = read_price_list(ctx.body(), true, errors);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  require_price_list(ctx, id);
  errors.throw_if_any();
  check_supplier(ctx, in);
  conn.exec(
      "UPDATE price_lists SET name = ?, currency = ?, kind = ?, is_active = ?, description = ?, "
      "supplier_id = ?, search_text = ?, updated_at = ? WHERE id = ? AND company_id = ?",
      in.name, in.currency, in.kind, in.is_active, in.description, in.supplier_id,
      list_search_text(ctx, in), db::now(), id, ctx.company_id());
  // A change to active, kind, currency or supplier alters which price_search rows exist and their
  // sort_key, kind and supplier_id, so the rows are rebuilt in the same transaction.
  reindex_search(conn, id);
  tx.commit();
  return Response::json(load_price_list(ctx, id));
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("priceListId", "price-list-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  require_price_list(ctx, id);
  // price_search.price_list_id has no foreign key, so these rows are removed explicitly before the
  // list.
  conn.exec("DELETE FROM price_search WHERE price_list_id = ?", id);
  conn.exec("DELETE FROM price_lists WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  return Response::empty(204);
}

// Items of the current version, paged, optionally narrowed by `search`.
Response current_items(Context& ctx) {
  const auto id = require_price_list(ctx, ctx.id_param("priceListId", "price-list-not-found"));
  http::ListSpec spec;
  spec.sort_columns = {{"sort_order", "sort_order"}, {"name", "name COLLATE NOCASE"}};
  spec.default_sort = "sort_order";
  spec.default_limit = 100;
  spec.max_limit = 1000;
  auto q = http::parse_list_query(ctx.req, spec);
  auto& conn = ctx.db();
  const auto current = find_version(conn, id, "published");
  // A list with no published version answers with an empty page and a total of 0 instead of an
  // error.
  if (!current) return Response::json(http::paged(json::array(), 0, q));
  std::string where = " WHERE version_id = ?";
  std::vector<db::Value> values{db::Value::of(current->id)};
  const std::string search = http::trim(ctx.req.query_param("search"));
  if (!search.empty()) {
    // The limit is in bytes, checked after trimming.
    if (search.size() > 255) throw ApiError::field("search", "invalid-filter-value");
    where += " AND search_text LIKE ? ESCAPE '\\'";
    // The search is folded like each item's stored search_text, so accents and case do not affect
    // matching.
    values.push_back(db::Value::of(http::like_pattern(fold(search))));
  }
  // The count uses the filter values alone. Limit and offset are appended to the same vector only
  // afterwards, for the page query.
  auto count = conn.query_values("SELECT COUNT(*) FROM price_list_items" + where, values);
  count.step();
  const auto total = count.i64(0);
  values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
  values.push_back(db::Value::of(q.offset()));
  // order_by is the SQL expression chosen from spec.sort_columns. The trailing id breaks ties, so
  // pages neither overlap nor skip rows.
  auto st = conn.query_values("SELECT id FROM price_list_items" + where + " ORDER BY " +
                                  q.order_by + ", id LIMIT ? OFFSET ?",
                              values);
  std::vector<std::int64_t> page_ids;
  while (st.step()) page_ids.push_back(st.i64(0));
  json rows = json::array();
  if (!page_ids.empty()) {
    // Only the page's rows: a version may hold tens of thousands of items.
    std::unordered_map<std::int64_t, StoredItem> by_id;
    // load_items_by_id returns rows in no set order, so they are matched back to page_ids by id.
    // An id whose row has vanished is skipped.
    for (auto& it : load_items_by_id(conn, page_ids)) by_id.emplace(it.id, std::move(it));
    for (auto pid : page_ids)
      if (auto f = by_id.find(pid); f != by_id.end()) rows.push_back(item_json(f->second));
  }
  return Response::json(http::paged(std::move(rows), total, q));
}

}  // namespace

// A function-local static, so it is usable from the migration strings built during static
// initialization.
const db::TextIndex& price_lists_text_index() {
  static const db::TextIndex index{"price_lists_text", "price_lists", "search_text"};
  return index;
}

void install_price_list_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  // Runs at install, before any route is served, so every sortable column has its index in place.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  r.get("companies/price-lists", company("pricing", "view"),
        [](Context& ctx) { return http::run_list(ctx, list_def()); });
  r.post("companies/price-lists", company("pricing", "create"), create);
  r.get("companies/price-lists/{priceListId}", company("pricing", "view"), [](Context& ctx) {
    return Response::json(
        load_price_list(ctx, ctx.id_param("priceListId", "price-list-not-found")));
  });
  r.put("companies/price-lists/{priceListId}", company("pricing", "edit"), update);
  r.del("companies/price-lists/{priceListId}", company("pricing", "delete"), remove);
  r.get("companies/price-lists/{priceListId}/items", company("pricing", "view"), current_items);
  // The older price module does not exist in this installation: nothing to move.
  r.get("companies/price-lists/legacy-migration", company("pricing", "view"), [](Context&) {
    // Fixed zero counts; nothing is read from the database.
    return Response::json(
        {{"remaining", 0}, {"legacy_groups_total", 0}, {"pending_review_groups", 0}});
  });
  r.post("companies/price-lists/legacy-migration", company("pricing", "create"), [](Context&) {
    // Fixed zero counts; nothing is created or changed.
    return Response::json({{"lists_created", 0},
                           {"versions_created", 0},
                           {"items_copied", 0},
                           {"suppliers_created", 0},
                           {"lists_skipped", 0},
                           {"pending_review_skipped", 0}});
  });
}

}  // namespace kelvane::pricing
