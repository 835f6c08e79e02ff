// Routes of stored cut plans. Every route is company-scoped by the router
// (membership + permission pair); every query also filters by the company id.
#include <cmath>

#include "core/auth/auth.hpp"
#include "core/db/search.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "cute_plan.hpp"

namespace kelvane::cute_plan {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;

// Returns "" when there is no customer id or no such row. Otherwise it joins company name, first
// name and last name with spaces before folding, so a search can hit any of them. On the create
// and update paths the id has already passed read_plan's company check.
std::string folded_customer_name(db::Connection& conn, std::optional<std::int64_t> customer_id) {
  if (!customer_id) return "";
  auto st = conn.query(
      "SELECT coalesce(name, ''), coalesce(first_name, ''), coalesce(last_name, '') FROM "
      "customers WHERE id = ?",
      *customer_id);
  if (!st.step()) return "";
  return text::fold_text(st.text(0) + " " + st.text(1) + " " + st.text(2));
}

// The first sheet of the layout, for the thumbnail; null without a layout.
json preview_of(const json& payload) {
  // A thumbnail exists only when "sheets" is a non-empty array whose first element is an object.
  // Anything else yields null and an SQL NULL in preview_sheet.
  auto it = payload.find("sheets");
  if (it == payload.end() || !it->is_array() || it->empty() || !(*it)[0].is_object())
    return nullptr;
  return (*it)[0];
}

// Builds the columns that both insert_plan and update write. search_text is the folded name, then
// the \x1f separator, then the folded customer name. The separator keeps a match from running
// across the end of one and the start of the other. The customer lookup runs on every save, so
// renaming the customer elsewhere is only picked up at the next save.
db::Values values_of(db::Connection& conn, const PlanInput& in) {
  using db::Value;
  const json preview = preview_of(in.payload);
  return {{"name", Value::of(in.name)},
          {"payload", Value::of(in.payload.dump())},
          {"preview_sheet", preview.is_null() ? Value::null() : Value::of(preview.dump())},
          {"customer_id", in.customer_id ? Value::of(*in.customer_id) : Value::null()},
          {"order_id", in.order_id ? Value::of(*in.order_id) : Value::null()},
          {"quote_id", in.quote_id ? Value::of(*in.quote_id) : Value::null()},
          {"part_count", Value::of(in.part_count)},
          {"sheet_count", Value::of(in.sheet_count)},
          {"total_cost", Value::of(in.total_cost)},
          {"waste_percent", Value::of(in.waste_percent)},
          {"primary_material", Value::of(in.primary_material)},
          {"primary_sheet_size", Value::of(in.primary_sheet_size)},
          {"search_text", Value::of(text::fold_text(in.name) + "\x1f" +
                                    folded_customer_name(conn, in.customer_id))}};
}

json parse_stored(const std::optional<std::string>& text) {
  // A NULL column or text that fails the non-throwing parse both come back as JSON null.
  if (!text) return nullptr;
  auto v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? json(nullptr) : v;
}

// Always returns an object carrying the id when an id is set. The quote's title and reference stay
// null if the row is missing or the query throws.
json quote_of(db::Connection& conn, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  json q = {{"id", *id}, {"name", nullptr}, {"reference_number", nullptr}};
  try {
    auto st = conn.query("SELECT title, reference_number FROM quotes WHERE id = ?", *id);
    if (st.step()) {
      q["name"] = st.opt_text(0) ? json(*st.opt_text(0)) : json(nullptr);
      q["reference_number"] = st.opt_text(1) ? json(*st.opt_text(1)) : json(nullptr);
    }
  } catch (const std::exception&) {
    // No quotes module installed: the id alone.
  }
  return q;
}

json exported_keys(db::Connection& conn, std::int64_t plan_id) {
  // Keys come back in the order they were exported (rowid order).
  json keys = json::array();
  auto st = conn.query(
      "SELECT remnant_key FROM cute_plan_remnants WHERE plan_id = ? ORDER BY rowid", plan_id);
  while (st.step()) keys.push_back(st.text(0));
  return keys;
}

// A plan record with its links expanded; with_payload for the single-plan answer.
json record(Context& ctx, std::int64_t id, bool with_payload) {
  // Loads one plan with its customer, order and users joined in a single query. The WHERE on
  // company_id makes another company's plan answer the same 404 as a missing one.
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT p.id, p.name, p.customer_id, p.order_id, p.quote_id, p.part_count, p.sheet_count, "
      "p.total_cost, p.waste_percent, p.primary_material, p.primary_sheet_size, p.preview_sheet, "
      "p.version, p.created_at, p.updated_at, p.created_by, c.name, c.first_name, c.last_name, "
      "o.order_number, u.first_name, u.last_name, u.avatar_url, p.payload, ub.first_name, "
      "ub.last_name FROM cute_plans p LEFT JOIN customers c ON c.id = p.customer_id "
      "LEFT JOIN orders o ON o.id = p.order_id LEFT JOIN users u ON u.id = p.created_by "
      "LEFT JOIN users ub ON ub.id = p.updated_by WHERE p.id = ? AND p.company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("cute-plan-not-found");
  // Turns a nullable text column into a JSON string or null.
  auto opt = [&](int col) { return st.opt_text(col) ? json(*st.opt_text(col)) : json(nullptr); };
  json r = {{"id", st.i64(0)},
            {"name", st.text(1)},
            {"customer_id", st.opt_i64(2) ? json(*st.opt_i64(2)) : json(nullptr)},
            {"order_id", st.opt_i64(3) ? json(*st.opt_i64(3)) : json(nullptr)},
            {"quote_id", st.opt_i64(4) ? json(*st.opt_i64(4)) : json(nullptr)},
            {"part_count", st.i64(5)},
            {"sheet_count", st.i64(6)},
            {"total_cost", st.f64(7)},
            {"waste_percent", st.f64(8)},
            {"primary_material", opt(9)},
            {"primary_sheet_size", opt(10)},
            {"version", st.i64(12)},
            {"created_at", db::iso_time(st.i64(13))},
            {"updated_at", db::iso_time(st.i64(14))}};
  // preview_sheet is left out of the answer, not set to null, when it was never stored or no
  // longer parses.
  const json preview = parse_stored(st.opt_text(11));
  if (!preview.is_null()) r["preview_sheet"] = preview;
  r["customer"] = st.opt_i64(2) ? json{{"id", *st.opt_i64(2)},
                                       {"name", opt(16)},
                                       {"first_name", opt(17)},
                                       {"last_name", opt(18)}}
                                : json(nullptr);
  r["order"] =
      st.opt_i64(3) ? json{{"id", *st.opt_i64(3)}, {"order_number", opt(19)}} : json(nullptr);
  // The quote is looked up in a separate query, not joined, so that a failing quotes query only
  // blanks the quote fields instead of losing the whole record.
  r["quote"] = quote_of(conn, st.opt_i64(4));
  if (st.opt_i64(15)) {
    // The display name adds the last name only when it is non-empty. "Anna" and "" give "Anna";
    // "Anna" and "Nowak" give "Anna Nowak".
    const std::string name = st.text(20) + (st.text(21).empty() ? "" : " " + st.text(21));
    r["created_by"] = {{"id", *st.opt_i64(15)},
                       {"first_name", st.text(20)},
                       {"last_name", st.text(21)},
                       {"name", name},
                       {"avatar_url", opt(22)}};
  } else {
    r["created_by"] = nullptr;
  }
  // Built the same way as the creator's name. update's 409 answer reports it as who saved last.
  r["updated_by_name"] = st.text(24) + (st.text(25).empty() ? "" : " " + st.text(25));
  // Only the single-plan GET asks for the full layout and the exported keys. List rows and
  // create/update answers stay small.
  if (with_payload) {
    r["payload"] = parse_stored(st.opt_text(23));
    r["exported_remnants"] = exported_keys(conn, id);
  }
  return r;
}

// Gives the same not-found error as record when the id is not a plan of the caller's company.
void ensure_plan(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query("SELECT 1 FROM cute_plans WHERE id = ? AND company_id = ?", id,
                           ctx.company_id());
  if (!st.step()) throw ApiError::not_found("cute-plan-not-found");
}

const http::ListDef& list_def() {
  // Built once on first use. Sort keys map to SQL expressions, with name sorted
  // case-insensitively. The material filter accepts the same six kinds that read_plan allows. The
  // search term is folded like search_text and wrapped into a contains pattern, with backslash as
  // the LIKE escape.
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"},
                      {"name", "name COLLATE NOCASE"},
                      {"waste_percent", "waste_percent"},
                      {"total_cost", "total_cost"},
                      {"updated_at", "updated_at"}};
    s.default_sort = "updated_at";
    s.default_dir = "desc";
    s.filters = {
        {"material",
         {"primary_material",
          http::ListSpec::FilterType::text,
          {"wood", "mdf", "ply", "glass", "stone", "custom"}}},
        {"customer_id", {"customer_id", http::ListSpec::FilterType::integer, {}}},
        {"order_id", {"order_id", http::ListSpec::FilterType::integer, {}}},
        {"created_by", {"created_by", http::ListSpec::FilterType::integer, {}}},
    };
    return http::ListDef{plans_table(), s, [](const std::string& search) {
                           return db::Condition{
                               "search_text LIKE ? ESCAPE '\\'",
                               {db::Value::of(db::like_contains(text::fold_text(search)))}};
                         }};
  }();
  return def;
}

Response list(Context& ctx) {
  const auto q = http::parse_list_query(ctx.req, list_def().spec);
  const auto plan = http::plan_list(list_def(), q, ctx.company_id());
  auto& conn = ctx.db();
  const std::string from = " FROM cute_plans WHERE " + plan.where;
  // The total is counted with the same WHERE and values as the page, so the pager stays consistent
  // with the rows.
  auto count = conn.query_values("SELECT COUNT(*)" + from, plan.values);
  count.step();
  const auto total = count.i64(0);
  std::vector<std::int64_t> ids;
  // The id query is skipped when the offset is at or past the end. With total 45 and limit 20,
  // offset 40 returns 5 ids, while offset 60 returns no rows and still reports total 45.
  if (total > q.offset()) {
    auto values = plan.values;
    values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
    values.push_back(db::Value::of(q.offset()));
    auto st = conn.query_values(
        "SELECT id" + from + " ORDER BY " + plan.order_by + " LIMIT ? OFFSET ?", values);
    while (st.step()) ids.push_back(st.i64(0));
  }
  json rows = json::array();
  // Each row is loaded through record, which costs one plan query plus one quote lookup per row.
  for (auto id : ids) rows.push_back(record(ctx, id, false));
  return Response::json(http::paged(std::move(rows), total, q));
}

Response filters(Context& ctx) {
  auto& conn = ctx.db();
  json customers = json::array(), orders = json::array();
  // Offers only customers that this company's plans actually use, with both sides filtered by
  // company. When the name is empty or NULL, the label falls back to trimmed first and last name.
  auto c = conn.query(
      "SELECT DISTINCT c.id, coalesce(nullif(c.name, ''), trim(coalesce(c.first_name, '') || ' ' "
      "|| coalesce(c.last_name, ''))) FROM cute_plans p JOIN customers c ON c.id = p.customer_id "
      "WHERE p.company_id = ? AND c.company_id = ? ORDER BY 2 COLLATE NOCASE",
      ctx.company_id(), ctx.company_id());
  while (c.step()) customers.push_back({{"id", c.i64(0)}, {"name", c.text(1)}});
  auto o = conn.query(
      "SELECT DISTINCT o.id, o.order_number FROM cute_plans p JOIN orders o ON o.id = p.order_id "
      "WHERE p.company_id = ? AND o.company_id = ? ORDER BY o.order_number",
      ctx.company_id(), ctx.company_id());
  while (o.step()) orders.push_back({{"id", o.i64(0)}, {"order_number", o.text(1)}});
  return Response::json({{"customers", customers}, {"orders", orders}});
}

Response create(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  // read_plan's link checks and the insert run in one transaction, so the checked rows and the new
  // plan come from the same database state.
  db::Transaction tx(conn);
  const auto in = read_plan(ctx, body);
  const auto id = insert_plan(conn, ctx.company_id(), in, ctx.user_id());
  tx.commit();
  return Response::json(record(ctx, id, false), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("planId", "cute-plan-not-found");
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // The stored version is read before the body is checked, so an unknown id answers 404 even when
  // the body is also invalid.
  auto cur = conn.query("SELECT version FROM cute_plans WHERE id = ? AND company_id = ?", id,
                        ctx.company_id());
  if (!cur.step()) throw ApiError::not_found("cute-plan-not-found");
  const auto version = cur.i64(0);
  const auto in = read_plan(ctx, body);
  // Another user (or another window) saved since this copy was loaded: refuse
  // instead of overwriting their work; the client offers to reload or keep a copy.
  if (in.version && *in.version != version) {
    const auto stored = record(ctx, id, false);
    throw ApiError(409, "cute-plan-edited-elsewhere",
                   {{"version", version},
                    {"updated_at", stored["updated_at"]},
                    {"updated_by", stored["updated_by_name"]}});
  }
  // created_by and created_at are not in these values, so an update leaves them as they were.
  auto values = values_of(conn, in);
  values.emplace_back("version", db::Value::of(version + 1));
  values.emplace_back("updated_by", db::Value::of(ctx.user_id()));
  values.emplace_back("updated_at", db::Value::of(db::now()));
  plans_table().update(conn, ctx.company_id(), id, values);
  tx.commit();
  return Response::json(record(ctx, id, false));
}

Response duplicate(Context& ctx) {
  const auto id = ctx.id_param("planId", "cute-plan-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  ensure_plan(ctx, id);
  const auto now = db::now();
  // The copy is made entirely in SQL from the stored row. Its name gets " (kopia)", cut to 220
  // characters. Its version restarts at 1, and the caller becomes creator and updater. No
  // cute_plan_remnants rows are copied, so the copy's offcuts can be sent to inventory again.
  conn.exec(
      "INSERT INTO cute_plans (company_id, name, payload, preview_sheet, customer_id, order_id, "
      "quote_id, part_count, sheet_count, total_cost, waste_percent, primary_material, "
      "primary_sheet_size, search_text, version, created_by, updated_by, created_at, updated_at) "
      "SELECT company_id, substr(name || ' (kopia)', 1, 220), payload, preview_sheet, "
      "customer_id, order_id, quote_id, part_count, sheet_count, total_cost, waste_percent, "
      "primary_material, primary_sheet_size, search_text, 1, ?, ?, ?, ? FROM cute_plans "
      "WHERE id = ? AND company_id = ?",
      ctx.user_id(), ctx.user_id(), now, now, id, ctx.company_id());
  const auto copy = conn.last_insert_id();
  tx.commit();
  return Response::json(record(ctx, copy, false), 201);
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("planId", "cute-plan-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Checks the plan first so that a missing or foreign id gives 404. The schema's cascade then
  // drops the plan's remnant rows. No inventory items are touched here.
  ensure_plan(ctx, id);
  plans_table().remove(conn, ctx.company_id(), id);
  tx.commit();
  return Response::empty(204);
}

// JavaScript's Math.round: halves go up, and 0.49999999999999994 stays 0.
double js_round(double v) {
  // Takes the floor, then rounds up when the remaining fraction is at least 0.5. So 2.5 gives 3
  // and -2.5 gives -2, whereas std::round would give -3.
  double r = std::floor(v);
  return v - r >= 0.5 ? r + 1 : r;
}

std::string key_number(double v) {
  const double r = js_round(v);
  return std::to_string(static_cast<long long>(r == 0 ? 0 : r));
}

// Returns the fallback for a missing key, a non-number, NaN or infinity. Layout fields can then be
// read from any client JSON without throwing.
double num(const json& o, const char* key, double fallback = 0) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}

std::string str(const json& o, const char* key) {
  // Yields "" for a missing or non-string field, and the callers use that as their "not set" test.
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

// Replaces the five HTML-special characters and copies every other byte as is. It is applied to
// the plan name inside the item description.
std::string escape_html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string whole(double v) {
  // Rounds the same way as the key parts, so the item name shows the same W and H as its key.
  return key_number(v);
}

// Hands the plan's offcuts named by their keys to inventory, each once: a key
// already handed over is answered as such and not sent again.
Response send_remnants(Context& ctx) {
  // On top of the route's cute_plan edit permission, the caller must be allowed to create
  // inventory items. Keys must be a non-empty array of at most 1000 entries.
  const auto id = ctx.id_param("planId", "cute-plan-not-found");
  if (!auth::has_permission(*ctx.company, "inventory", "create"))
    throw ApiError::forbidden("inventory-create-forbidden");
  const auto body = ctx.body();
  auto keys_it = body.find("keys");
  if (keys_it == body.end() || !keys_it->is_array() || keys_it->empty() || keys_it->size() > 1000)
    throw ApiError::field("keys", "cute-plan-keys-must-be-a-list");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto st = conn.query("SELECT name, payload FROM cute_plans WHERE id = ? AND company_id = ?", id,
                       ctx.company_id());
  if (!st.step()) throw ApiError::not_found("cute-plan-not-found");
  const std::string plan_name = st.text(0);
  // The parse does not throw. A broken payload yields no offcuts, so every requested key then
  // fails as not found.
  const json payload = json::parse(st.text(1), nullptr, false);

  struct Found {
    json sheet, rem;
  };
  // Maps each offcut key "n:x:y:w:h" to its sheet and offcut. Sheet 2 with x 0, y 1200.4, w 600
  // and h 399.5 gives "2:0:1200:600:400". Manual sheets are skipped. When two offcuts round to the
  // same key, emplace keeps the first.
  std::map<std::string, Found> offcuts;
  if (payload.is_object() && payload.contains("sheets") && payload["sheets"].is_array()) {
    for (const auto& sheet : payload["sheets"]) {
      if (!sheet.is_object() || !sheet.contains("rem") || !sheet["rem"].is_array()) continue;
      if (sheet.value("manual", false) == true) continue;
      for (const auto& r : sheet["rem"]) {
        if (!r.is_object()) continue;
        const std::string key = key_number(num(sheet, "n")) + ":" + key_number(num(r, "x")) + ":" +
                                key_number(num(r, "y")) + ":" + key_number(num(r, "w")) + ":" +
                                key_number(num(r, "h"));
        offcuts.emplace(key, Found{sheet, r});
      }
    }
  }
  // Stock entries are searched below for the one matching each sheet's stockId. Without a stock
  // array, every lookup falls back to an empty entry.
  json stock = payload.is_object() && payload.contains("stock") && payload["stock"].is_array()
                   ? payload["stock"]
                   : json::array();

  json sent = json::array(), already = json::array();
  for (const auto& k : *keys_it) {
    // A bad or unknown key throws before tx.commit. Items created for earlier keys of the same
    // request are then not committed either.
    if (!k.is_string()) throw ApiError::field("keys", "cute-plan-keys-must-be-a-list");
    const std::string key = k.get<std::string>();
    auto found = offcuts.find(key);
    if (found == offcuts.end()) throw ApiError::field("keys", "cute-plan-remnant-not-found");
    // A key already recorded for this plan is reported under "already" and skipped. This also
    // covers the same key given twice in one request: the first is sent, the second is already.
    auto done = conn.query(
        "SELECT item_id FROM cute_plan_remnants WHERE plan_id = ? AND remnant_key = ?", id, key);
    if (done.step()) {
      already.push_back(key);
      continue;
    }
    const json& sheet = found->second.sheet;
    const json& rem = found->second.rem;
    json entry = json::object();
    // The loop does not stop at a match, so the last stock entry with the sheet's stockId wins.
    // With none, the entry stays an empty object.
    for (const auto& s : stock)
      if (s.is_object() && s.contains("id") && sheet.contains("stockId") &&
          s["id"] == sheet["stockId"])
        entry = s;
    RemnantItem item;
    item.company_id = ctx.company_id();
    item.plan_id = id;
    item.user_id = ctx.user_id();
    if (entry.contains("typeId") && entry["typeId"].is_number_integer())
      item.type_id = entry["typeId"].get<std::int64_t>();
    // Size is in whole millimetres and area in m². A 600×400 offcut is 0.24 m². The sheet's own
    // price is used when positive, otherwise the stock entry's price. At 85 per m² the estimate is
    // 0.24×85 = 20.40.
    const double W = js_round(num(rem, "w")), H = js_round(num(rem, "h"));
    const double A = W * H / 1e6;
    const double price = num(sheet, "price") > 0 ? num(sheet, "price") : num(entry, "price");
    std::string stock_name = str(entry, "name");
    if (stock_name.empty()) stock_name = str(sheet, "name");
    // The label falls back from the stock entry's name to the sheet's name, then to "płyta".
    if (stock_name.empty()) stock_name = "płyta";
    const int n = static_cast<int>(js_round(num(sheet, "n")));
    // For example "Resztka MDF 600×400", with the dimensions rounded as in the key.
    item.name = "Resztka " + stock_name + " " + whole(W) + "×" + whole(H);
    item.description = "Resztka użytkowa z rozkroju „" + escape_html(plan_name) + "\", płyta " +
                       std::to_string(n) + ".";
    item.material = str(sheet, "mat");
    item.length = W;
    item.width = H;
    // Area and price are rounded to two decimals by scaling by 100, rounding, then dividing.
    item.area = std::round(A * 100) / 100;
    item.estimated_price = std::round(A * price * 100) / 100;
    item.sheet = n;
    item.x = js_round(num(rem, "x"));
    item.y = js_round(num(rem, "y"));
    // The item is created first because its id is stored in the remnant row. That row's primary
    // key is what stops the same offcut being sent twice.
    const auto item_id = create_remnant_item(conn, item);
    conn.exec(
        "INSERT INTO cute_plan_remnants (plan_id, remnant_key, item_id, created_by, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        id, key, item_id, ctx.user_id(), db::now());
    sent.push_back({{"key", key}, {"item_id", item_id}});
  }
  tx.commit();
  // Returns the keys created now, the ones skipped, and the full exported list, so the client can
  // mark all of them without reloading.
  return Response::json(
      {{"sent", sent}, {"already", already}, {"exported_remnants", exported_keys(conn, id)}});
}

}  // namespace

const db::Table& plans_table() {
  // Built once on first use. It names the cute_plans columns with their kinds for list_def,
  // insert_plan, update and remove.
  static const db::Table table{"cute_plans",
                               {{"name"},
                                {"customer_id", ColumnKind::integer},
                                {"order_id", ColumnKind::integer},
                                {"quote_id", ColumnKind::integer},
                                {"part_count", ColumnKind::integer},
                                {"sheet_count", ColumnKind::integer},
                                {"primary_material"},
                                {"primary_sheet_size"},
                                {"version", ColumnKind::integer},
                                {"created_at", ColumnKind::time},
                                {"updated_at", ColumnKind::time}}};
  return table;
}

std::int64_t insert_plan(db::Connection& conn, std::int64_t company_id, const PlanInput& in,
                         std::optional<std::int64_t> created_by) {
  // New plans start at version 1 with the same user as creator and updater. created_at and
  // updated_at get the same timestamp. A missing user leaves both user columns NULL.
  const auto now = db::now();
  auto values = values_of(conn, in);
  values.emplace_back("company_id", db::Value::of(company_id));
  values.emplace_back("version", db::Value::of(std::int64_t{1}));
  values.emplace_back("created_by", created_by ? db::Value::of(*created_by) : db::Value::null());
  values.emplace_back("updated_by", created_by ? db::Value::of(*created_by) : db::Value::null());
  values.emplace_back("created_at", db::Value::of(now));
  values.emplace_back("updated_at", db::Value::of(now));
  return plans_table().insert(conn, values);
}

void install_routes(App& app) {
  // Sort indexes for the list are ensured when the routes are installed, before any request
  // arrives.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/cute-plans", company("cute_plan", "view"), list);
  r.get("companies/cute-plans/filters", company("cute_plan", "view"), filters);
  r.post("companies/cute-plans", company("cute_plan", "create"), create);
  // The single-plan GET is the only route whose answer includes the payload and exported remnant
  // keys.
  r.get("companies/cute-plans/{planId}", company("cute_plan", "view"), [](Context& ctx) {
    return Response::json(record(ctx, ctx.id_param("planId", "cute-plan-not-found"), true));
  });
  r.put("companies/cute-plans/{planId}", company("cute_plan", "edit"), update);
  // Duplicating needs the create permission, not edit, since it makes a new plan.
  r.post("companies/cute-plans/{planId}/duplicate", company("cute_plan", "create"), duplicate);
  // Needs cute_plan edit here; send_remnants also checks inventory create itself.
  r.post("companies/cute-plans/{planId}/remnants", company("cute_plan", "edit"), send_remnants);
  r.del("companies/cute-plans/{planId}", company("cute_plan", "delete"), remove);
}

}  // namespace kelvane::cute_plan
