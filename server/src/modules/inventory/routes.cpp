// Routes of the inventory: items, their stock movements and the item types. Every route
// is company-scoped by the router; every query also filters by the company id.
#include <set>

#include "core/money/decimal.hpp"
#include "core/text/fold.hpp"
#include "inventory.hpp"
#include "item_rules.hpp"
#include "photos.hpp"

namespace kelvane::inventory {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;
using money::Decimal;

// item_json is scoped to the caller's company, so an item of another company answers 404 just like
// a missing one.
json find_item(Context& ctx, std::int64_t id) {
  auto item = item_json(ctx.db(), ctx.company_id(), id);
  if (item.is_null()) throw ApiError::not_found("inventory-item-not-found");
  return item;
}

std::int64_t item_param(Context& ctx) {
  return ctx.id_param("itemId", "inventory-item-not-found");
}

// Replaces the item's whole type set; an empty list clears every link.
void set_types(db::Connection& conn, std::int64_t item, const std::vector<std::int64_t>& ids) {
  conn.exec("DELETE FROM inventory_item_types WHERE item_id = ?", item);
  for (auto id : ids)
    conn.exec("INSERT INTO inventory_item_types (item_id, type_id) VALUES (?, ?)", item, id);
}

// Moves the stock to `target` with one movement, so the quantity stays the balance.
void move_to(Context& ctx, std::int64_t item, const std::string& target, const char* kind) {
  // Both texts must parse as decimals. Example: a current "10" and a target "7.5" record one
  // movement of "-2.5"; an unchanged quantity records nothing.
  auto current = item_quantity(ctx.db(), ctx.company_id(), item);
  if (!current) throw ApiError::not_found("inventory-item-not-found");
  const auto delta = *Decimal::parse(target) - *Decimal::parse(*current);
  if (delta.is_zero()) return;
  MovementInput m;
  m.company_id = ctx.company_id();
  m.item_id = item;
  m.quantity = delta.to_string();
  m.kind = kind;
  m.user_id = ctx.user_id();
  record_movement(ctx.db(), m);
}

// Publishes on the company's inventory channel as "inventory-item.<what>", carrying only the id.
void publish_change(Context& ctx, std::int64_t id, const char* what) {
  ctx.publish("private-company." + std::to_string(ctx.company_id()) + ".inventory",
              "inventory-item." + std::string(what), {{"id", id}});
}

// Creates a placeholder row (name "-", unit "szt") and then overwrites it with the sent columns.
// The quantity comes last as an adjustment from whatever create_item stored, so the movement
// history explains the starting stock. The search text is rebuilt after the name and location are
// final.
std::int64_t insert_item(Context& ctx, ItemBody& b) {
  auto& conn = ctx.db();
  const auto now = db::now();
  NewItem n;
  n.company_id = ctx.company_id();
  n.name = "-";  // set from the body below
  n.unit = "szt";
  n.user_id = ctx.user_id();
  const auto id = create_item(conn, n);
  db::Values values = b.values;
  values.emplace_back("updated_at", db::Value::of(now));
  for (const auto& [k, v] : values) {
    if (k == "location" && v.kind != db::Value::Kind::null)
      values.emplace_back("location_changed_at", db::Value::of(now));
  }
  items_table().update(conn, ctx.company_id(), id, values);
  if (b.type_ids) set_types(conn, id, *b.type_ids);
  if (b.quantity) move_to(ctx, id, *b.quantity, "adjustment");
  refresh_search_text(conn, id);
  return id;
}

// Validation runs inside the transaction, and a 422 unwinds it. PhotoFiles is declared after the
// transaction, so on a throw its destructor removes the copied files before the transaction is
// destroyed. The database commits before PhotoFiles, so if tx.commit throws the new files are
// still removed. The event is published only after both commits.
Response create_item(Context& ctx, const json& body) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto b = read_item_body(ctx, body, true);
  const auto id = insert_item(ctx, b);
  PhotoFiles photos;
  if (body.contains("photos")) set_photos(ctx, id, body["photos"], photos);
  tx.commit();
  photos.commit();
  publish_change(ctx, id, "created");
  return Response::json({{"id", id}, {"item", find_item(ctx, id)}}, 201);
}

Response create(Context& ctx) {
  return create_item(ctx, ctx.body());
}

// The older materials form sends no kind: what it adds is always a material.
Response add_material(Context& ctx) {
  auto body = ctx.body();
  if (body.is_object() && (!body.contains("kind") || body["kind"].is_null()))
    body["kind"] = "material";
  return create_item(ctx, body);
}

// Closed items (damaged, used up, sold) answer 409 before the body is even read.
Response update(Context& ctx) {
  const auto id = item_param(ctx);
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto before = find_item(ctx, id);
  if (before["status"] == "damaged" || before["status"] == "used_up" || before["status"] == "sold")
    throw ApiError(409, "inventory-item-is-closed");
  auto b = read_item_body(ctx, body, false);
  db::Values values = b.values;
  const auto now = db::now();
  for (const auto& [k, v] : b.values) {
    // location_changed_at is stamped only when the sent location differs from the stored one, null
    // included, so resending the same location keeps the old time.
    if (k == "location" &&
        (v.kind == db::Value::Kind::null ? json(nullptr) : json(v.s)) != before["location"])
      values.emplace_back("location_changed_at", db::Value::of(now));
  }
  values.emplace_back("updated_at", db::Value::of(now));
  items_table().update(conn, ctx.company_id(), id, values);
  if (b.type_ids) set_types(conn, id, *b.type_ids);
  if (b.quantity) move_to(ctx, id, *b.quantity, "adjustment");
  refresh_search_text(conn, id);
  PhotoFiles photos;
  if (body.contains("photos")) set_photos(ctx, id, body["photos"], photos);
  tx.commit();
  photos.commit();
  publish_change(ctx, id, "updated");
  return Response::json(find_item(ctx, id));
}

// Active labels of the item are revoked, its photo rows dropped and then the item removed, all in
// one transaction. Photo files go only once it commits.
Response remove(Context& ctx) {
  const auto id = item_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  find_item(ctx, id);
  // Its labels stop resolving with it.
  conn.exec(
      "UPDATE labels SET status = 'revoked', updated_at = ? WHERE company_id = ? AND "
      "labelable_type = 'inventory_item' AND labelable_id = ? AND status = 'active'",
      db::now(), ctx.company_id(), id);
  PhotoFiles photos;
  drop_photos(ctx, id, photos);
  items_table().remove(conn, ctx.company_id(), id);
  tx.commit();
  photos.commit();
  publish_change(ctx, id, "deleted");
  return Response::empty(204);
}

// Allowed only from "available" or "assigned"; any other status, "for_sale" included, answers 409.
Response set_final_status(Context& ctx, const char* status) {
  const auto id = item_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto item = find_item(ctx, id);
  if (item["status"] != "available" && item["status"] != "assigned")
    throw ApiError(409, "inventory-item-status-does-not-allow-this");
  conn.exec("UPDATE inventory_items SET status = ?, updated_at = ? WHERE id = ? AND company_id = ?",
            status, db::now(), id, ctx.company_id());
  tx.commit();
  publish_change(ctx, id, "updated");
  return Response::json(find_item(ctx, id));
}

// A copy with a new listing number, its stock as opening stock, no label.
Response duplicate(Context& ctx) {
  const auto id = item_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto item = find_item(ctx, id);
  const auto now = db::now();
  conn.exec(
      "INSERT INTO inventory_items (company_id, listing_number, name, kind, status, sku, "
      "description, notes, location, location_changed_at, condition, unit, quantity, "
      "min_stock_level, length, width, height, weight, volume, area, estimated_price, "
      "price_currency, attributes, supplier_id, source_type, source_id, source_operation, "
      "source_notes, created_by, created_at, updated_at) SELECT company_id, ?, name, kind, "
      "'available', sku, description, notes, location, ?, condition, unit, '0', min_stock_level, "
      "length, width, height, weight, volume, area, estimated_price, price_currency, attributes, "
      "supplier_id, source_type, source_id, source_operation, source_notes, ?, ?, ? FROM "
      "inventory_items WHERE id = ? AND company_id = ?",
      new_listing_number(conn), now, ctx.user_id(), now, now, id, ctx.company_id());
  const auto copy = conn.last_insert_id();
  conn.exec(
      "INSERT INTO inventory_item_types (item_id, type_id) SELECT ?, type_id FROM "
      "inventory_item_types WHERE item_id = ?",
      copy, id);
  const auto quantity = Decimal::from_json(item["quantity"]).value_or(Decimal());
  if (!quantity.is_zero()) move_to(ctx, copy, quantity.to_string(), "adjustment");
  refresh_search_text(conn, copy);
  tx.commit();
  publish_change(ctx, copy, "created");
  return Response::json({{"id", copy}}, 201);
}

// A signed stock change (a delivery, an issue, a count correction): two people changing
// the stock at once both count.
Response add_movement(Context& ctx) {
  const auto id = item_param(ctx);
  const auto body = ctx.body();
  http::FieldErrors errors;
  // The quantity may be negative but not zero.
  const auto q = Decimal::from_json(body.value("quantity", json(nullptr)));
  if (!q || q->is_zero()) errors.add("quantity", "quantity-must-be-a-number");
  // A missing kind defaults to "adjustment"; a non-string kind becomes "" and fails the check
  // below.
  std::string kind = body.value("kind", json("adjustment")).is_string()
                         ? body.value("kind", std::string("adjustment"))
                         : "";
  static const std::set<std::string> kKinds = {"receipt", "issue", "adjustment", "return",
                                               "remnant"};
  if (!kKinds.contains(kind)) errors.add("kind", "invalid-movement-kind");
  std::string note =
      body.contains("note") && body["note"].is_string() ? body["note"].get<std::string>() : "";
  if (note.size() > 1000) errors.add("note", "note-exceeds-maximum-length");
  // All field errors are thrown together before the transaction opens; the item's existence is
  // checked inside it.
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  find_item(ctx, id);
  MovementInput m;
  m.company_id = ctx.company_id();
  m.item_id = id;
  m.quantity = q->to_string();
  m.kind = kind;
  m.user_id = ctx.user_id();
  m.note = note;
  record_movement(conn, m);
  tx.commit();
  publish_change(ctx, id, "updated");
  return Response::json(find_item(ctx, id), 201);
}

// Returns the newest 200 movements, newest first.
Response movements(Context& ctx) {
  const auto id = item_param(ctx);
  find_item(ctx, id);
  json out = json::array();
  auto st = ctx.db().query(
      "SELECT m.id, m.quantity, m.balance, m.kind, m.reference_type, m.reference_id, m.note, "
      "m.created_at, u.first_name, u.last_name FROM inventory_movements m LEFT JOIN users u ON "
      "u.id = m.user_id WHERE m.item_id = ? AND m.company_id = ? ORDER BY m.id DESC LIMIT 200",
      id, ctx.company_id());
  while (st.step()) {
    // Joins first and last name with a space only when a last name exists; a deleted or missing
    // user gives an empty name, sent as a null user.
    const std::string who = st.text(8) + (st.text(9).empty() ? "" : " " + st.text(9));
    out.push_back({{"id", st.i64(0)},
                   {"quantity", Decimal::parse(st.text(1))->to_json()},
                   {"balance", Decimal::parse(st.text(2))->to_json()},
                   {"kind", st.text(3)},
                   {"reference_type", st.opt_text(4) ? json(*st.opt_text(4)) : json(nullptr)},
                   {"reference_id", st.opt_i64(5) ? json(*st.opt_i64(5)) : json(nullptr)},
                   {"note", st.opt_text(6) ? json(*st.opt_text(6)) : json(nullptr)},
                   {"created_at", db::iso_time(st.i64(7))},
                   {"user", who.empty() ? json(nullptr) : json({{"name", who}})}});
  }
  return Response::json({{"results", out}});
}

Response list_items(Context& ctx) {
  return http::run_list(ctx, list_def());
}

Response dashboard(Context& ctx) {
  // Each kind = ... comparison counts as 0 or 1, so its SUM counts matching rows; COALESCE gives 0
  // for a company with no items.
  auto st = ctx.db().query(
      "SELECT COUNT(*), COALESCE(SUM(kind = 'material'), 0), COALESCE(SUM(kind = 'recovery'), 0) "
      "FROM inventory_items WHERE company_id = ?",
      ctx.company_id());
  st.step();
  json out = {{"total_items", st.i64(0)}, {"materials", st.i64(1)}, {"recoveries", st.i64(2)}};
  Decimal value;
  auto v = ctx.db().query(
      "SELECT quantity, estimated_price FROM inventory_items WHERE company_id = ? AND "
      "estimated_price IS NOT NULL",
      ctx.company_id());
  // Adds quantity times price for rows where both parse and skips any other row. The total is
  // rounded to 2 places only at the end.
  while (v.step()) {
    auto q = Decimal::parse(v.text(0)), p = Decimal::parse(v.text(1));
    if (q && p) value += *q * *p;
  }
  out["total_estimated_value"] = value.round(2).to_json();
  out["value_currency"] = "PLN";
  return Response::json({{"statistics", out}});
}

// ---- Types

json type_json(const db::Stmt& st) {
  return {{"id", st.i64(0)},
          {"name", st.text(1)},
          {"slug", st.text(2)},
          {"color", st.opt_text(3) ? json(*st.opt_text(3)) : json(nullptr)},
          {"sort_order", st.i64(4)},
          {"attributes", json::parse(st.text(5), nullptr, false)},
          {"materials_count", st.i64(6)}};
}

// Returns every type on one page, ordered by sort_order and then id, each with the number of items
// linked to it.
Response list_types(Context& ctx) {
  json out = json::array();
  auto st = ctx.db().query(
      "SELECT t.id, t.name, t.slug, t.color, t.sort_order, t.attributes, (SELECT COUNT(*) FROM "
      "inventory_item_types it WHERE it.type_id = t.id) FROM inventory_types t WHERE "
      "t.company_id = ? ORDER BY t.sort_order, t.id",
      ctx.company_id());
  while (st.step()) out.push_back(type_json(st));
  const auto total = static_cast<std::int64_t>(out.size());
  return Response::json(
      {{"results", out}, {"total_results", total}, {"total_pages", 1}, {"current_page", 1}});
}

// Accepts exactly "#" plus six hex digits: "#a1B2c3" passes, "#abc" does not.
bool is_hex_color(const std::string& c) {
  if (c.size() != 7 || c[0] != '#') return false;
  return std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(ch); });
}

// has_color separates an omitted color (left alone on update) from a sent null or "" (cleared).
struct TypeBody {
  std::string name;
  std::optional<std::string> color;
  bool has_color = false;
  std::optional<std::string> attributes;
};

// Collects every field error and throws them together. Names must be unique within the company
// regardless of case. The type itself is excluded through `id IS NOT ?`; when creating, the id is
// null, `IS NOT NULL` holds for every row, and so every existing type is compared. Attributes must
// be an array of at most 30 objects, each with a string "key", and are kept as their JSON text.
TypeBody read_type(Context& ctx, const json& body, std::optional<std::int64_t> id) {
  http::FieldReader r(body, "");
  TypeBody t;
  auto name = r.text("name", 255);
  if (!name && !r.has_error("name")) r.add("name", "name-is-required");
  if (name) {
    auto st = ctx.db().query(
        "SELECT 1 FROM inventory_types WHERE company_id = ? AND name = ? COLLATE NOCASE AND id "
        "IS NOT ?",
        ctx.company_id(), *name, id);
    if (st.step()) r.add("name", "type-name-already-exists");
    t.name = *name;
  }
  if (body.contains("color")) {
    t.has_color = true;
    const auto& c = body.at("color");
    if (c.is_null() || (c.is_string() && c.get<std::string>().empty())) {
      t.color = std::nullopt;
    } else if (!c.is_string() || !is_hex_color(c.get<std::string>())) {
      r.add("color", "color-must-be-hex-format");
    } else {
      t.color = c.get<std::string>();
    }
  }
  if (body.contains("attributes")) {
    const auto& a = body.at("attributes");
    bool ok = a.is_array() && a.size() <= 30;
    if (ok)
      for (const auto& x : a) ok = ok && x.is_object() && x.value("key", json()).is_string();
    if (!ok) r.add("attributes", "attributes-must-be-a-list");
    t.attributes = ok ? a.dump() : "[]";
  }
  r.throw_if_any();
  return t;
}

Response create_type(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto t = read_type(ctx, body, std::nullopt);
  // The new type goes last: with sort orders 0, 1 and 4 it gets 5, and a company's first type gets
  // 0.
  auto next = conn.query(
      "SELECT COALESCE(MAX(sort_order) + 1, 0) FROM inventory_types WHERE company_id = ?",
      ctx.company_id());
  next.step();
  const auto now = db::now();
  conn.exec(
      "INSERT INTO inventory_types (company_id, name, slug, color, sort_order, attributes, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), t.name, slugify(t.name), t.color, next.i64(0), t.attributes.value_or("[]"),
      now, now);
  const auto id = conn.last_insert_id();
  tx.commit();
  return Response::json({{"id", id}}, 201);
}

// The existence check comes before validation, so an unknown type answers 404 instead of field
// errors. Name and slug are always rewritten; color and attributes only when they are sent.
Response update_type(Context& ctx) {
  const auto id = ctx.id_param("typeId", "inventory-type-not-found");
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto exists = conn.query("SELECT 1 FROM inventory_types WHERE id = ? AND company_id = ?", id,
                           ctx.company_id());
  if (!exists.step()) throw ApiError::not_found("inventory-type-not-found");
  auto t = read_type(ctx, body, id);
  conn.exec("UPDATE inventory_types SET name = ?, slug = ?, updated_at = ? WHERE id = ?", t.name,
            slugify(t.name), db::now(), id);
  if (t.has_color) conn.exec("UPDATE inventory_types SET color = ? WHERE id = ?", t.color, id);
  if (t.attributes)
    conn.exec("UPDATE inventory_types SET attributes = ? WHERE id = ?", *t.attributes, id);
  tx.commit();
  return Response::empty(204);
}

Response remove_type(Context& ctx) {
  const auto id = ctx.id_param("typeId", "inventory-type-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // remove reports the affected rows; 0 means the type is unknown in this company.
  if (types_table().remove(conn, ctx.company_id(), id) == 0)
    throw ApiError::not_found("inventory-type-not-found");
  tx.commit();
  return Response::empty(204);
}

// Each id's position in the array becomes its sort_order. One non-integer entry or unknown id
// fails the whole request, and the transaction undoes the updates already made. A repeated id
// keeps its last position, and types left out keep their old sort_order.
Response reorder_types(Context& ctx) {
  const auto body = ctx.body();
  const auto ids = body.value("type_ids", json(nullptr));
  if (ids.is_null()) throw ApiError::field("type_ids", "type-order-is-required");
  if (!ids.is_array()) throw ApiError::field("type_ids", "type-ids-must-be-an-array");
  if (ids.size() > 10'000) throw ApiError::field("type_ids", "type-order-is-too-long");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  std::int64_t index = 0;
  for (const auto& v : ids) {
    if (!v.is_number_integer()) throw ApiError::field("type_ids", "type-id-does-not-exist");
    if (conn.exec("UPDATE inventory_types SET sort_order = ? WHERE id = ? AND company_id = ?",
                  index++, v.get<std::int64_t>(), ctx.company_id()) == 0)
      throw ApiError::field("type_ids", "type-id-does-not-exist");
  }
  tx.commit();
  return Response::empty(204);
}

}  // namespace

// Describes the item columns that insert_item and update write through table updates and that the
// list reads; company_id and search_text are not among them and are written separately.
const db::Table& items_table() {
  static const db::Table table{"inventory_items",
                               {{"listing_number"},
                                {"name"},
                                {"kind"},
                                {"status"},
                                {"sku"},
                                {"description"},
                                {"notes"},
                                {"location"},
                                {"location_changed_at", ColumnKind::time},
                                {"condition"},
                                {"unit"},
                                {"quantity"},
                                {"min_stock_level", ColumnKind::integer},
                                {"length"},
                                {"width"},
                                {"height"},
                                {"weight"},
                                {"volume"},
                                {"area"},
                                {"estimated_price"},
                                {"price_currency"},
                                {"attributes"},
                                {"supplier_id", ColumnKind::integer},
                                {"source_type"},
                                {"source_id", ColumnKind::integer},
                                {"source_operation"},
                                {"source_notes"},
                                {"created_at", ColumnKind::time},
                                {"updated_at", ColumnKind::time}}};
  return table;
}

const db::Table& types_table() {
  static const db::Table table{
      "inventory_types", {{"name"}, {"slug"}, {"color"}, {"sort_order", ColumnKind::integer}}};
  return table;
}

// Built once, on first use. Quantity and price are cast to REAL for sorting because they are
// stored as decimal text. Text filters accept only the listed values.
const http::ListDef& list_def() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {
        {"id", "id"},
        {"name", "name COLLATE NOCASE"},
        {"kind", "kind"},
        {"quantity", "CAST(quantity AS REAL)"},
        {"condition", "condition"},
        {"estimated_price", "CAST(estimated_price AS REAL)"},
        {"created_at", "created_at"},
    };
    s.default_sort = "id";
    s.default_dir = "desc";
    using F = http::ListSpec::FilterType;
    s.filters = {
        {"kind", {"kind", F::text, {"material", "recovery"}}},
        {"status",
         {"status", F::text, {"available", "assigned", "for_sale", "sold", "used_up", "damaged"}}},
        {"condition",
         {"condition", F::text, {"new", "like_new", "good", "fair", "poor", "for_parts"}}},
        {"id", {"id", F::integer, {}}},
    };
    s.max_limit = 100;
    return http::ListDef{
        .table = items_table(),
        .spec = s,
        .search =
            [](const std::string& search) {
              // The search term is folded the same way as search_text and escaped for LIKE, so a
              // search for "%" matches only a literal percent sign.
              return db::Condition{"search_text LIKE ? ESCAPE '\\'",
                                   {db::Value::of(http::like_pattern(text::fold_text(search)))}};
            },
        // The type filter names items through their type links (of the item's company).
        .conditions =
            [](const http::Request& req, db::Condition& add) {
              // The type filter is added only when type_id is present. atoll turns non-numeric
              // text into 0.
              if (!req.has_query("type_id")) return;
              add.sql +=
                  " AND id IN (SELECT it.item_id FROM inventory_item_types it JOIN"
                  " inventory_types t ON t.id = it.type_id WHERE t.id = ? AND"
                  " t.company_id = inventory_items.company_id)";
              add.values.push_back(db::Value::of(
                  static_cast<std::int64_t>(std::atoll(req.query_param("type_id").c_str()))));
            },
        // Items answer with their types, labels and figures.
        .rows =
            [](Context& ctx, const std::vector<std::int64_t>& ids) {
              json rows = json::array();
              // Rows are built one item at a time in the order of the ids given.
              for (auto id : ids) rows.push_back(item_json(ctx.db(), ctx.company_id(), id));
              return rows;
            }};
  }();
  return def;
}

void install_routes(App& app) {
  // Sort indexes are ensured before any route is installed.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  install_photo_routes(app);
  auto& r = app.router;
  using http::guard::company;
  const auto view = company("inventory", "view");
  r.get("companies/inventory/items", view, list_items);
  r.get("companies/inventory/items/dashboard", view, dashboard);
  // Paths ending in /add, /update, /delete and /create, and the second types POST, run the same
  // handlers as their plain forms, under the same permissions.
  r.post("companies/inventory/items", company("inventory", "create"), create);
  r.post("companies/inventory/items/add", company("inventory", "create"), add_material);
  r.get("companies/inventory/items/{itemId}", view,
        [](Context& ctx) { return Response::json(find_item(ctx, item_param(ctx))); });
  r.put("companies/inventory/items/{itemId}", company("inventory", "edit"), update);
  r.put("companies/inventory/items/{itemId}/update", company("inventory", "edit"), update);
  r.del("companies/inventory/items/{itemId}", company("inventory", "delete"), remove);
  r.del("companies/inventory/items/{itemId}/delete", company("inventory", "delete"), remove);
  r.patch("companies/inventory/items/{itemId}/damaged", company("inventory", "edit"),
          [](Context& ctx) { return set_final_status(ctx, "damaged"); });
  r.patch("companies/inventory/items/{itemId}/used-up", company("inventory", "edit"),
          [](Context& ctx) { return set_final_status(ctx, "used_up"); });
  r.post("companies/inventory/items/{itemId}/duplicate", company("inventory", "create"), duplicate);
  r.get("companies/inventory/items/{itemId}/movements", view, movements);
  r.post("companies/inventory/items/{itemId}/movements", company("inventory", "edit"),
         add_movement);
  r.get("companies/inventory/types", view, list_types);
  r.post("companies/inventory/types", company("inventory", "create"), create_type);
  r.post("companies/inventory/types/create", company("inventory", "create"), create_type);
  r.post("companies/inventory/types/reorder", company("inventory", "edit"), reorder_types);
  r.put("companies/inventory/types/{typeId}", company("inventory", "edit"), update_type);
  r.put("companies/inventory/types/{typeId}/update", company("inventory", "edit"), update_type);
  r.del("companies/inventory/types/{typeId}", company("inventory", "delete"), remove_type);
  r.del("companies/inventory/types/{typeId}/delete", company("inventory", "delete"), remove_type);
}

}  // namespace kelvane::inventory
