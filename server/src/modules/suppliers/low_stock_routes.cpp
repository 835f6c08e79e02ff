// The low-stock list, the supplier selection before generating orders, the generation
// itself, the restocking event log and the purchasing statistics.
#include <map>
#include <regex>
#include <set>

#include "core/http/field_reader.hpp"
#include "core/http/list_query.hpp"
#include "low_stock.hpp"
#include "order_store.hpp"

namespace kelvane::suppliers {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Picks the supplier with the lowest unit cost among offers that have one; the strict < keeps the
// earlier offer on a tie, so priority order decides. No priced offer gives nullopt.
std::optional<std::int64_t> cheapest_of(const LowItem& li) {
  std::optional<std::int64_t> best;
  std::optional<money::Decimal> cost;
  for (const auto& o : li.offers)
    if (o.unit_cost && (!cost || *o.unit_cost < *cost)) {
      cost = o.unit_cost;
      best = o.supplier_id;
    }
  return best;
}

json offers_json(const LowItem& li) {
  json out = json::array();
  // The cheapest flag is set only when there are at least two offers; with one offer or no priced
  // offer, comparing nullopt with an id is false for every offer.
  const auto cheapest = li.offers.size() > 1 ? cheapest_of(li) : std::nullopt;
  for (const auto& o : li.offers) out.push_back(offer_json(o, cheapest == o.supplier_id));
  return out;
}

// Fetches one page of the restocking event log. Bound values follow the placeholders: the company
// id goes first for e.company_id = ?, then the caller's filter values for where, then limit and
// offset.
json events_page(db::Connection& conn, std::int64_t company_id, const std::string& where,
                 std::vector<db::Value> values, std::int64_t limit, std::int64_t offset) {
  json rows = json::array();
  values.insert(values.begin(), db::Value::of(company_id));
  values.push_back(db::Value::of(limit));
  values.push_back(db::Value::of(offset));
  auto st = conn.query_values(
      "SELECT e.id, e.type, e.order_id, o.order_number, e.supplier_id, s.name, e.details, "
      "e.created_at FROM restocking_events e LEFT JOIN restocking_orders o ON o.id = e.order_id "
      "LEFT JOIN suppliers s ON s.id = e.supplier_id WHERE e.company_id = ?" +
          where + " ORDER BY e.created_at DESC, e.id DESC LIMIT ? OFFSET ?",
      values);
  while (st.step()) {
    // Parsing without exceptions turns malformed details into a discarded value, which, like any
    // non-object, is sent as an empty object.
    json details = json::parse(st.text(6), nullptr, false);
    // The supplier is null when either its id or its joined name is missing.
    rows.push_back(
        {{"id", st.i64(0)},
         {"type", st.text(1)},
         {"order",
          st.is_null(2) ? json(nullptr) : json{{"id", st.i64(2)}, {"order_number", st.text(3)}}},
         {"supplier", st.is_null(4) || st.is_null(5)
                          ? json(nullptr)
                          : json{{"id", st.i64(4)}, {"name", st.text(5)}}},
         {"details", details.is_object() ? details : json::object()},
         {"created_at", db::iso_time(st.i64(7))}});
  }
  return rows;
}

// Builds the low-stock screen: one row per item with all its offers, counts of critical items and
// of items with and without a supplier, and the five newest events.
Response low_stock_answer(Context& ctx) {
  auto& conn = ctx.db();
  const auto items = low_stock(conn, ctx.company_id());
  json rows = json::array();
  std::int64_t critical = 0, with_supplier = 0;
  for (const auto& li : items) {
    if (li.critical) ++critical;
    if (!li.offers.empty()) ++with_supplier;
    rows.push_back({{"inventory_item_id", li.item.id},
                    {"name", li.item.name},
                    {"listing_number", li.item.listing_number},
                    {"kind", li.item.kind},
                    {"quantity", li.item.quantity.to_json()},
                    {"min_stock_level", li.min_stock.to_json()},
                    {"deficit", li.deficit.to_json()},
                    {"forecast_days", li.forecast_days ? json(*li.forecast_days) : json(nullptr)},
                    {"is_critical", li.critical},
                    {"types", li.item.types},
                    {"suppliers", offers_json(li)}});
  }
  // without_supplier is derived as total minus with_supplier, so the two always add up to total.
  const auto total = static_cast<std::int64_t>(items.size());
  return Response::json({{"metrics",
                          {{"total_low_stock", total},
                           {"critical", critical},
                           {"with_supplier", with_supplier},
                           {"without_supplier", total - with_supplier}}},
                         {"items", rows},
                         {"recent_events", events_page(conn, ctx.company_id(), "", {}, 5, 0)}});
}

// The newest draft of each supplier, with the items already on it.
struct Draft {
  std::int64_t id;
  std::string number;
  std::set<std::int64_t> items;
};
// Drafts are read in id order and each overwrites its supplier's map entry, so the highest id
// wins; one more query per kept draft then collects the item ids already on it.
std::map<std::int64_t, Draft> open_drafts(db::Connection& conn, std::int64_t company_id) {
  std::map<std::int64_t, Draft> out;
  {
    auto st = conn.query(
        "SELECT supplier_id, id, order_number FROM restocking_orders WHERE company_id = ? AND "
        "status = 'draft' AND supplier_id IS NOT NULL ORDER BY id",
        company_id);
    while (st.step()) out[st.i64(0)] = {st.i64(1), st.text(2), {}};
  }
  for (auto& [sid, d] : out) {
    auto st = conn.query(
        "SELECT inventory_item_id FROM restocking_order_items WHERE order_id = ? AND "
        "inventory_item_id IS NOT NULL",
        d.id);
    while (st.step()) d.items.insert(st.i64(0));
  }
  return out;
}

// Shows what generate would do without changing anything: items with offers get the first offer's
// supplier and suggested quantity, items without offers are listed apart, and each supplier's
// newest draft is listed with its items.
Response preview(Context& ctx) {
  auto& conn = ctx.db();
  const auto items = low_stock(conn, ctx.company_id());
  json rows = json::array(), without = json::array(), drafts = json::array();
  for (const auto& li : items) {
    if (li.offers.empty()) {
      without.push_back({{"inventory_item_id", li.item.id}, {"name", li.item.name}});
      continue;
    }
    const auto& first = li.offers.front();
    rows.push_back({{"inventory_item_id", li.item.id},
                    {"name", li.item.name},
                    {"listing_number", li.item.listing_number},
                    {"quantity", li.item.quantity.to_json()},
                    {"min_stock_level", li.min_stock.to_json()},
                    {"deficit", li.deficit.to_json()},
                    {"suggested_supplier_id", first.supplier_id},
                    {"suggested_quantity", first.suggested_quantity.to_json()},
                    {"source", {{"suppliers", offers_json(li)}}}});
  }
  for (const auto& [sid, d] : open_drafts(conn, ctx.company_id()))
    drafts.push_back({{"supplier_id", sid},
                      {"order_id", d.id},
                      {"order_number", d.number},
                      {"inventory_item_ids", d.items}});
  return Response::json(
      {{"items", rows}, {"open_drafts", drafts}, {"items_without_supplier", without}});
}

// One requested order line: item, supplier and quantity, taken from the body or from the low-stock
// list.
struct Pick {
  std::int64_t item_id, supplier_id;
  money::Decimal quantity;
};

// Generates restocking orders in one transaction. With an items list the caller picks supplier and
// quantity per item; without one, or with null, every low item that has an offer goes to its first
// offer's supplier at the suggested quantity.
Response generate(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto low = low_stock(conn, ctx.company_id());
  std::vector<Pick> picks;
  if (body.is_object() && body.contains("items") && !body["items"].is_null()) {
    // Anything other than an array, or more than 1000 entries, is rejected before any entry is
    // checked.
    if (!body["items"].is_array() || body["items"].size() > 1000)
      throw ApiError::field("items", "auto-generate-items-must-be-a-list");
    http::FieldErrors errors;
    // Every entry is validated and errors gather under paths such as "items.2.quantity"; picks are
    // collected only while no error has been seen, and all errors are thrown together after the
    // loop, so one bad entry fails the whole request.
    for (std::size_t i = 0; i < body["items"].size(); ++i) {
      const auto& it = body["items"][i];
      const std::string p = "items." + std::to_string(i) + ".";
      http::FieldReader r(it, "auto-generate");
      const auto item = r.id("inventory_item_id");
      const auto supplier = r.id("supplier_id");
      const auto q =
          read_decimal(it.is_object() && it.contains("quantity") ? it["quantity"] : json(nullptr));
      if (!item || !stock::find_item(conn, ctx.company_id(), *item))
        errors.add(p + "inventory_item_id", "inventory-item-not-found");
      if (!supplier) {
        errors.add(p + "supplier_id", "supplier-not-found");
      } else {
        auto st = conn.query(
            "SELECT 1 FROM suppliers WHERE id = ? AND company_id = ? AND status = 'active'",
            *supplier, ctx.company_id());
        if (!st.step()) errors.add(p + "supplier_id", "supplier-not-found");
      }
      if (!q || q->sign() <= 0)
        errors.add(p + "quantity", "auto-generate-quantity-must-be-positive");
      if (errors.empty()) picks.push_back({*item, *supplier, *q});
    }
    errors.throw_if_any();
  } else {
    for (const auto& li : low)
      if (!li.offers.empty())
        picks.push_back(
            {li.item.id, li.offers.front().supplier_id, li.offers.front().suggested_quantity});
  }
  // Picks are grouped by supplier, and the std::map makes suppliers run in ascending id order.
  auto drafts = open_drafts(conn, ctx.company_id());
  std::map<std::int64_t, std::vector<Pick>> by_supplier;
  for (const auto& p : picks) by_supplier[p.supplier_id].push_back(p);
  std::int64_t created = 0, updated = 0, unchanged = 0;
  for (const auto& [sid, list] : by_supplier) {
    std::vector<NewLine> lines;
    auto d = drafts.find(sid);
    std::set<std::int64_t> taken;
    for (const auto& p : list) {
      // An item already on the supplier's open draft, or already taken earlier in this request for
      // that supplier, is skipped. Example: picks for supplier 5 of items A, B and A again, with B
      // on its draft, yield one line for A, and the draft counts as updated.
      if ((d != drafts.end() && d->second.items.contains(p.item_id)) || taken.contains(p.item_id))
        continue;
      taken.insert(p.item_id);
      NewLine l;
      l.inventory_item_id = p.item_id;
      // Each picked item was found for this company earlier in the request, either by find_item or
      // through low_stock.
      l.item_name = stock::find_item(conn, ctx.company_id(), p.item_id)->name;
      l.quantity_e4 = to_e4(p.quantity);
      // The supplier's SKU and unit cost are copied from its link when one exists; without a link
      // both stay unset.
      auto st = conn.query(
          "SELECT supplier_sku, unit_cost_e4 FROM supplier_items WHERE supplier_id = ? AND "
          "inventory_item_id = ?",
          sid, p.item_id);
      if (st.step()) {
        l.supplier_sku = st.opt_text(0);
        l.unit_cost_e4 = st.opt_i64(1);
      }
      lines.push_back(l);
    }
    // A supplier whose picks were all skipped counts as unchanged and gets no order.
    if (lines.empty()) {
      ++unchanged;
      continue;
    }
    // New lines join the existing draft and its totals are recomputed; otherwise a new order
    // tagged low_stock_auto is created and logged with its number and line count. Only new orders
    // produce an event.
    if (d != drafts.end()) {
      insert_lines(conn, d->second.id, lines);
      refresh_totals(conn, d->second.id);
      conn.exec("UPDATE restocking_orders SET updated_at = ? WHERE id = ?", db::now(),
                d->second.id);
      ++updated;
    } else {
      const auto id =
          insert_order(conn, ctx.company_id(), sid, lines, ctx.user_id(), "low_stock_auto");
      auto st = conn.query("SELECT order_number FROM restocking_orders WHERE id = ?", id);
      st.step();
      add_event(conn, ctx.company_id(), "auto_generated", id, sid,
                {{"order_number", st.text(0)}, {"items", lines.size()}});
      ++created;
    }
  }
  tx.commit();
  return Response::json(
      {{"orders_created", created}, {"orders_updated", updated}, {"orders_unchanged", unchanged}});
}

// Pages the event log with optional type, supplier and order filters; the count binds the same
// filter values after the company id, so total matches the pages.
Response events(Context& ctx) {
  http::ListSpec spec;
  spec.sort_columns = {{"created_at", "created_at"}};
  spec.default_sort = "created_at";
  spec.default_dir = "desc";
  spec.search_param = "";
  spec.filters = {{"type", {"e.type", http::ListSpec::FilterType::text, {}}},
                  {"supplier_id", {"e.supplier_id", http::ListSpec::FilterType::integer, {}}},
                  {"order_id", {"e.order_id", http::ListSpec::FilterType::integer, {}}}};
  const auto q = http::parse_list_query(ctx.req, spec);
  auto& conn = ctx.db();
  std::vector<db::Value> count_values{db::Value::of(ctx.company_id())};
  for (const auto& v : q.values) count_values.push_back(v);
  auto count = conn.query_values(
      "SELECT count(*) FROM restocking_events e WHERE e.company_id = ?" + q.where, count_values);
  count.step();
  const auto total = count.i64(0);
  auto rows = events_page(conn, ctx.company_id(), q.where, q.values, q.limit, q.offset());
  return Response::json(http::paged(std::move(rows), total, q));
}

// The statistics period as [from, to) epoch seconds.
std::pair<std::int64_t, std::int64_t> period_of(Context& ctx) {
  const auto now = db::now();
  const auto& from = ctx.req.query_param("from");
  const auto& to = ctx.req.query_param("to");
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  // Either explicit bound requires both: each must be YYYY-MM-DD and to may not come before from,
  // which plain string comparison decides correctly for this fixed-width format.
  if (!from.empty() || !to.empty()) {
    if (!std::regex_match(from, date) || !std::regex_match(to, date) || to < from)
      throw ApiError::field("from", "statistics-period-invalid");
    // SQLite turns from into midnight of that day and to into midnight of the next, so the to day
    // falls inside the half-open range; a date SQLite cannot read gives NULL and the same error.
    auto st = ctx.db().query("SELECT unixepoch(?), unixepoch(?, '+1 day')", from, to);
    st.step();
    if (st.is_null(0) || st.is_null(1)) throw ApiError::field("from", "statistics-period-invalid");
    return {st.i64(0), st.i64(1)};
  }
  const auto& period = ctx.req.query_param("period");
  // Presets reach back 30, 91 or 365 days and end at now + 1 so the current second is inside
  // [from, to); no period means 30 days.
  if (period.empty() || period == "30d") return {now - 30 * 86400, now + 1};
  if (period == "quarter") return {now - 91 * 86400, now + 1};
  if (period == "year") return {now - 365 * 86400, now + 1};
  throw ApiError::field("period", "statistics-period-invalid");
}

// Gathers purchasing statistics for the period; each query binds company, from and to in that
// order.
Response statistics(Context& ctx) {
  const auto [from, to] = period_of(ctx);
  auto& conn = ctx.db();
  const auto company = ctx.company_id();
  // Spend counts what was sent in the period and not called off: the confirmed
  // amount where the supplier confirmed prices, else the estimate.
  const std::string spent =
      "FROM restocking_orders WHERE company_id = ? AND sent_at >= ? AND sent_at < ? AND status "
      "NOT IN ('cancelled', 'rejected')";
  json spend;
  {
    auto st = conn.query(
        "SELECT count(*), coalesce(sum(coalesce(total_confirmed_e4, "
        "total_estimated_e4)), 0) " +
            spent,
        company, from, to);
    st.step();
    const auto n = st.i64(0);
    const auto total = from_e4(st.i64(1));
    // The average is rounded to two decimals, and a period without sent orders reports 0 instead
    // of dividing by zero.
    spend = {{"total", total.to_json()},
             {"orders", n},
             {"average", n ? money::Decimal::divide(total, money::Decimal::from_int(n), 2).to_json()
                           : json(0)}};
  }
  json by_status = json::object();
  {
    // Orders per status use created_at, not sent_at, so drafts and orders never sent are counted
    // too.
    auto st = conn.query(
        "SELECT status, count(*) FROM restocking_orders WHERE company_id = ? AND created_at >= ? "
        "AND created_at < ? GROUP BY status",
        company, from, to);
    while (st.step()) by_status[st.text(0)] = st.i64(1);
  }
  json by_supplier = json::array();
  {
    // Grouping by name as well as id keeps orders with a differing stored supplier_name in
    // separate rows; at most 20 rows, highest spend first.
    auto st = conn.query(
        "SELECT supplier_id, supplier_name, count(*), "
        "sum(coalesce(total_confirmed_e4, total_estimated_e4)) " +
            spent + " GROUP BY supplier_id, supplier_name ORDER BY 4 DESC LIMIT 20",
        company, from, to);
    while (st.step())
      by_supplier.push_back({{"supplier_id", st.is_null(0) ? json(nullptr) : json(st.i64(0))},
                             {"name", st.text(1)},
                             {"orders", st.i64(2)},
                             {"total", e4_json(st.i64(3))}});
  }
  json by_month = json::array();
  {
    // Months come from sent_at read as UTC, formatted YYYY-MM and sorted ascending.
    auto st = conn.query(
        "SELECT strftime('%Y-%m', sent_at, 'unixepoch'), "
        "sum(coalesce(total_confirmed_e4, total_estimated_e4)) " +
            spent + " GROUP BY 1 ORDER BY 1",
        company, from, to);
    while (st.step()) by_month.push_back({{"month", st.text(0)}, {"total", e4_json(st.i64(1))}});
  }
  json timeliness;
  {
    // An order received in the period counts as on time when the UTC date of receipt is on or
    // before expected_delivery_at, compared as text, and as delayed otherwise; orders without an
    // expected date are left out.
    auto st = conn.query(
        "SELECT coalesce(sum(CASE WHEN date(received_at, 'unixepoch') <= expected_delivery_at THEN "
        "1 ELSE 0 END), 0), coalesce(sum(CASE WHEN date(received_at, 'unixepoch') > "
        "expected_delivery_at THEN 1 ELSE 0 END), 0) FROM restocking_orders WHERE company_id = ? "
        "AND received_at >= ? AND received_at < ? AND expected_delivery_at IS NOT NULL",
        company, from, to);
    st.step();
    timeliness = {{"on_time", st.i64(0)}, {"delayed", st.i64(1)}};
  }
  std::vector<stock::StockRow> used;
  // Consumption comes from stock::items with from as its start; items without usage are dropped
  // and the rest sorted by usage, largest first, ties by lower id.
  for (auto& row : stock::items(conn, company, from))
    if (row.used.sign() > 0) used.push_back(std::move(row));
  std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) {
    return a.used > b.used || (a.used == b.used && a.id < b.id);
  });
  auto item_row = [](const stock::StockRow& r) {
    return json{{"inventory_item_id", r.id}, {"name", r.name}, {"quantity", r.used.to_json()}};
  };
  json most = json::array(), least = json::array(), consumption = json::array();
  for (std::size_t i = 0; i < used.size(); ++i) {
    consumption.push_back(item_row(used[i]));
    if (i < 5) most.push_back(item_row(used[i]));
  }
  // least walks the sorted list from its end, so it begins with the least-used item; with fewer
  // than ten used items it overlaps most.
  for (std::size_t i = used.size(); i-- > 0 && least.size() < 5;)
    least.push_back(item_row(used[i]));
  json reorder = json::array();
  // Items to reorder reflect current stock from low_stock, not the chosen period.
  for (const auto& li : low_stock(conn, company))
    reorder.push_back({{"inventory_item_id", li.item.id},
                       {"name", li.item.name},
                       {"quantity", li.item.quantity.to_json()},
                       {"min_stock_level", li.min_stock.to_json()},
                       {"deficit", li.deficit.to_json()}});
  return Response::json({{"period", {{"from", db::iso_time(from)}, {"to", db::iso_time(to)}}},
                         {"spend", spend},
                         {"spend_by_month", by_month},
                         {"orders_by_status", by_status},
                         {"spend_by_supplier", by_supplier},
                         {"delivery_timeliness", timeliness},
                         {"most_consumed", most},
                         {"least_consumed", least},
                         {"items_to_reorder", reorder},
                         {"consumption", consumption}});
}

}  // namespace

// Every route needs a right in the suppliers module: view for reading, create for generating
// orders.
void install_low_stock_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/restocking/low-stock", company("suppliers", "view"), low_stock_answer);
  r.get("companies/restocking/orders/auto-generate/preview", company("suppliers", "view"), preview);
  r.post("companies/restocking/orders/auto-generate", company("suppliers", "create"), generate);
  r.get("companies/restocking/events", company("suppliers", "view"), events);
  r.get("companies/restocking/orders/statistics", company("suppliers", "view"), statistics);
}

}  // namespace kelvane::suppliers
