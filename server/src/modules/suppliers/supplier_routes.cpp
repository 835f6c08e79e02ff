// Suppliers of a company: the directory, the products linked to each supplier and the
// link to the supplier's own account. Every query is scoped by the caller's company.
#include <unordered_map>

#include "core/http/field_reader.hpp"
#include "core/http/list_runner.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "stock_port.hpp"
#include "suppliers.hpp"

namespace kelvane::suppliers {

// Declared here so `list_def` inside the anonymous namespace can use the index, which is defined
// below it.
const db::TextIndex& suppliers_text_index();

namespace {

using http::ApiError;
using http::Context;
using http::Response;

// The only status values `validate` accepts; anything else becomes a field error.
const char* kStatuses[] = {"active", "inactive", "archived"};
// Orders that still wait for the supplier or for a delivery.
constexpr const char* kActiveStatuses =
    "('draft', 'pending_approval', 'sent', 'confirmed', 'partially_received')";
// A narrower set than `kActiveStatuses`: drafts and orders pending approval do not block unlinking
// the account, though they do block deleting the supplier.
constexpr const char* kInProgressStatuses = "('sent', 'confirmed', 'partially_received')";

// Gives a body key and its maximum length; `validate` reads each entry as text with that limit.
struct TextField {
  const char* key;
  std::size_t max;
};
// The array order sets the column order of the INSERT and UPDATE statements and the order of
// values in `search_text`.
const TextField kTextFields[] = {
    {"name", 255},     {"vat_id", 50},   {"email", 255},   {"contact_person", 255},
    {"phone_code", 5}, {"phone", 50},    {"address", 500}, {"postal_code", 20},
    {"city", 255},     {"country", 100}, {"notes", 5000},  {"internal_notes", 5000},
};

// `values` holds column/value pairs ready to splice into SQL: the text fields, then status, then
// contacts.
struct SupplierInput {
  db::Values values;
  std::string search_text;
};

// Validates a whole supplier body (the form sends every field).
SupplierInput validate(const json& body) {
  // Field errors pile up in `r`, and nothing throws until `throw_if_any`, so one response lists
  // every problem at once.
  http::FieldReader r(body, "supplier");
  SupplierInput out;
  std::string search;
  for (const auto& f : kTextFields) {
    // Only the email field goes through the email reader; all other keys are plain bounded text.
    std::optional<std::string> v =
        std::string(f.key) == "email" ? r.email(f.key, f.max) : r.text(f.key, f.max);
    // A missing phone code falls back to this default instead of being stored as null.
    if (std::string(f.key) == "phone_code" && !v) v = "48";
    // Notes are kept out of the search text. Each searchable value is folded and followed by a
    // separator, so adjacent values cannot run together into a false match.
    if (std::string(f.key) != "notes" && std::string(f.key) != "internal_notes" && v)
      search += text::fold_text(*v) + "\x1f";
    out.values.emplace_back(f.key, db::Value::of(v));
  }
  // Skipped when the reader already flagged the name, so the same field does not get two errors.
  if (!r.got("name") && !r.has_error("name")) r.add("name", "supplier-name-is-required");
  std::string status = "active";
  // An absent or null status means "active". A non-string or unknown value is an error, not a
  // silent default.
  if (body.is_object() && body.contains("status") && !body["status"].is_null()) {
    const auto& s = body["status"];
    bool ok = false;
    if (s.is_string())
      for (const auto* k : kStatuses) ok = ok || s.get<std::string>() == k;
    if (ok)
      status = s.get<std::string>();
    else
      r.add("status", "invalid-supplier-status");
  }
  out.values.emplace_back("status", db::Value::of(status));
  json contacts = json::array();
  if (body.is_object() && body.contains("contacts") && !body["contacts"].is_null()) {
    const auto& list = body["contacts"];
    // Anything that is not an array, or an array of more than 50 entries, is rejected before any
    // contact is read.
    if (!list.is_array() || list.size() > 50) {
      r.add("contacts", "supplier-contacts-must-be-a-list");
    } else {
      for (std::size_t i = 0; i < list.size(); ++i) {
        // Error keys are prefixed like "contacts.2." so the client can tell which contact failed.
        const std::string p = "contacts." + std::to_string(i) + ".";
        http::FieldReader c(list[i], "contact");
        json person = json::object();
        for (const auto* key : {"name", "position", "phone"}) {
          auto v = c.text(key, 255);
          person[key] = v ? json(*v) : json(nullptr);
        }
        if (!c.got("name")) r.add(p + "name", "contact-name-is-required");
        auto email = c.text("email", 255);
        if (email && !http::is_valid_email_address(*email))
          r.add(p + "email", "invalid-contact-email");
        person["email"] = email ? json(*email) : json(nullptr);
        // Errors from the contact's own reader are copied into the supplier's reader under the
        // contact prefix, so they are thrown together.
        for (const auto& [field, codes] : c.errors().fields().items())
          for (const auto& code : codes) r.add(p + field, code.get<std::string>());
        // Contact names also go into `search_text`, so a search by a contact person finds the
        // supplier.
        if (person["name"].is_string())
          search += text::fold_text(person["name"].get<std::string>()) + "\x1f";
        contacts.push_back(person);
      }
    }
  }
  // Contacts are stored as serialized JSON text; `row_json` parses them back.
  out.values.emplace_back("contacts", db::Value::of(contacts.dump()));
  r.throw_if_any();
  out.search_text = search;
  return out;
}

// Only orders with a `sent_at` count. Delivery days come from the seconds between sending and
// receipt divided by 86400. An order is on time when the calendar date of receipt is no later than
// `expected_delivery_at`. Rates are percentages to one decimal place, for example 3 on time out of
// 4 with dates gives 75.0. A rate is null when its denominator is zero.
json reliability(db::Connection& conn, std::int64_t supplier_id) {
  auto st = conn.query(
      "SELECT count(*), "
      " avg(CASE WHEN received_at IS NOT NULL THEN (received_at - sent_at) / 86400.0 END), "
      " sum(CASE WHEN received_at IS NOT NULL AND expected_delivery_at IS NOT NULL THEN 1 ELSE 0 "
      "END), "
      " sum(CASE WHEN received_at IS NOT NULL AND expected_delivery_at IS NOT NULL AND "
      "   date(received_at, 'unixepoch') <= expected_delivery_at THEN 1 ELSE 0 END), "
      " sum(CASE WHEN status = 'rejected' THEN 1 ELSE 0 END) "
      "FROM restocking_orders WHERE supplier_id = ? AND sent_at IS NOT NULL",
      supplier_id);
  // The aggregate always returns one row, but `sum` and `avg` return null over zero orders, hence
  // the null checks below.
  st.step();
  const auto sent = st.i64(0);
  const auto with_date = st.is_null(2) ? 0 : st.i64(2);
  const auto on_time = st.is_null(3) ? 0 : st.i64(3);
  const auto rejected = st.is_null(4) ? 0 : st.i64(4);
  // Rounds to one decimal by scaling, adding 0.5 and truncating: 12.345 becomes 123.95, then 123,
  // then 12.3.
  auto round1 = [](double v) {
    return static_cast<double>(static_cast<std::int64_t>(v * 10 + 0.5)) / 10;
  };
  return {{"sent_orders", sent},
          {"average_delivery_days", st.is_null(1) ? json(nullptr) : json(round1(st.f64(1)))},
          {"on_time_rate", with_date ? json(round1(100.0 * on_time / with_date)) : json(nullptr)},
          {"rejection_rate", sent ? json(round1(100.0 * rejected / sent)) : json(nullptr)}};
}

// The column positions here are the indexes `row_json` reads. The string ends with a space so
// callers can append a WHERE clause directly.
const char* kSelect =
    "SELECT s.id, s.name, s.vat_id, s.status, s.email, s.contact_person, s.phone_code, s.phone, "
    "s.address, s.postal_code, s.city, s.country, s.contacts, s.notes, s.internal_notes, "
    "s.linked_company_id, c.name, s.created_at, s.updated_at, "
    "(SELECT count(*) FROM supplier_items i WHERE i.supplier_id = s.id), "
    "(SELECT count(*) FROM restocking_orders o WHERE o.supplier_id = s.id) "
    "FROM suppliers s LEFT JOIN companies c ON c.id = s.linked_company_id ";

// Expects a statement positioned on a row selected with `kSelect`.
json row_json(const db::Stmt& st) {
  auto opt = [&](int i) { return st.is_null(i) ? json(nullptr) : json(st.text(i)); };
  // Parsing is done without exceptions; stored text that is not a JSON array becomes an empty
  // list.
  json contacts = json::parse(st.text(12), nullptr, false);
  if (!contacts.is_array()) contacts = json::array();
  return {{"id", st.i64(0)},
          {"name", st.text(1)},
          {"vat_id", opt(2)},
          {"status", st.text(3)},
          {"email", opt(4)},
          {"contact_person", opt(5)},
          {"phone_code", st.text(6)},
          {"phone", opt(7)},
          {"address", opt(8)},
          {"postal_code", opt(9)},
          {"city", opt(10)},
          {"country", opt(11)},
          {"contacts", contacts},
          {"notes", opt(13)},
          {"internal_notes", opt(14)},
          {"linked_company",
           st.is_null(15) ? json(nullptr) : json{{"id", st.i64(15)}, {"name", st.text(16)}}},
          {"is_linked", !st.is_null(15)},
          {"created_at", db::iso_time(st.i64(17))},
          {"updated_at", db::iso_time(st.i64(18))},
          {"products_count", st.i64(19)},
          {"orders_count", st.i64(20)}};
}

// Links are sorted by priority, with no priority placed after every allowed value (at most 1000),
// then by id. Rows are collected first so the statement's scope ends before `find_item` runs its
// own query for each row. A link whose item is gone or belongs to another company gets a null name
// and null stock.
json item_links(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id) {
  json out = json::array();
  std::vector<json> rows;
  {
    auto st = conn.query(
        "SELECT inventory_item_id, min_stock_level_e4, reorder_quantity_e4, unit_cost_e4, "
        "supplier_sku, lead_time_days, priority, declared_stock_e4 FROM supplier_items WHERE "
        "supplier_id = ? ORDER BY coalesce(priority, 1000000), id",
        supplier_id);
    while (st.step())
      rows.push_back({{"inventory_item_id", st.i64(0)},
                      {"min_stock_level", e4_json(st.i64(1))},
                      {"reorder_quantity", e4_json(st.i64(2))},
                      {"unit_cost", e4_json(st.opt_i64(3))},
                      {"supplier_sku", st.is_null(4) ? json(nullptr) : json(st.text(4))},
                      {"lead_time_days", st.is_null(5) ? json(nullptr) : json(st.i64(5))},
                      {"priority", st.is_null(6) ? json(nullptr) : json(st.i64(6))},
                      {"declared_stock", e4_json(st.opt_i64(7))}});
  }
  for (auto& row : rows) {
    const auto item =
        stock::find_item(conn, company_id, row["inventory_item_id"].get<std::int64_t>());
    row["item_name"] = item ? json(item->name) : json(nullptr);
    row["current_stock"] = item ? item->quantity.to_json() : json(nullptr);
    out.push_back(std::move(row));
  }
  return out;
}

// Throws not-found both for a missing id and for a supplier of another company. With `detail` it
// adds reliability figures and item links, which cost extra queries.
json load(Context& ctx, std::int64_t id, bool detail) {
  auto& conn = ctx.db();
  json out;
  {
    auto st = conn.query(std::string(kSelect) + "WHERE s.id = ? AND s.company_id = ?", id,
                         ctx.company_id());
    if (!st.step()) throw ApiError::not_found("supplier-not-found");
    out = row_json(st);
  }
  if (detail) {
    out["reliability"] = reliability(conn, id);
    out["items"] = item_links(conn, ctx.company_id(), id);
  }
  return out;
}

// Builds one placeholder per id for the IN list. The rows come back in arbitrary order, so they
// are indexed by id and re-emitted in the order of `ids`; ids with no row are dropped.
json list_rows(Context& ctx, const std::vector<std::int64_t>& ids) {
  json rows = json::array();
  if (ids.empty()) return rows;
  std::string marks;
  std::vector<db::Value> values;
  for (auto id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  std::unordered_map<std::int64_t, json> by_id;
  auto st = ctx.db().query_values(std::string(kSelect) + "WHERE s.id IN (" + marks + ")", values);
  while (st.step()) by_id.emplace(st.i64(0), row_json(st));
  for (auto id : ids)
    if (auto f = by_id.find(id); f != by_id.end()) rows.push_back(std::move(f->second));
  return rows;
}

// Built once on first use and shared by the list route and the sort-index setup at install.
const http::ListDef& list_def() {
  static const db::Table table{"suppliers", {}};
  static const http::ListDef def = [] {
    http::ListSpec spec;
    spec.sort_columns = {{"id", "id"},
                         {"name", "name COLLATE NOCASE"},
                         {"status", "status"},
                         {"created_at", "created_at"},
                         {"products", "products_count"},
                         {"orders", "orders_count"}};
    spec.default_sort = "name";
    spec.max_limit = 1000;
    spec.filters = {
        {"status",
         {"status", http::ListSpec::FilterType::text, {"active", "inactive", "archived"}}},
        {"linked", {"(linked_company_id IS NOT NULL)", http::ListSpec::FilterType::boolean, {}}}};
    return http::ListDef{
        .table = table, .spec = spec, .text_index = suppliers_text_index(), .rows = list_rows};
  }();
  return def;
}

// Validation runs before the transaction opens, so an invalid body throws without touching the
// database. The response reloads the new row with full detail and status 201.
Response create(Context& ctx) {
  auto in = validate(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto now = db::now();
  std::string cols = "company_id, search_text, created_by, created_at, updated_at";
  std::string marks = "?, ?, ?, ?, ?";
  std::vector<db::Value> values{db::Value::of(ctx.company_id()), db::Value::of(in.search_text),
                                db::Value::of(ctx.user_id()), db::Value::of(now),
                                db::Value::of(now)};
  // Appends the validated columns after the fixed ones; `cols`, `marks` and `values` must grow in
  // step.
  for (auto& [k, v] : in.values) {
    cols += ", " + k;
    marks += ", ?";
    values.push_back(v);
  }
  conn.query_values("INSERT INTO suppliers (" + cols + ") VALUES (" + marks + ")", values).step();
  const auto id = conn.last_insert_id();
  tx.commit();
  return Response::json(load(ctx, id, true), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Loaded inside the transaction; this also throws not-found when the supplier is not in the
  // caller's company.
  auto current = load(ctx, id, false);
  // Fields left out of the body keep their values.
  auto body = ctx.body();
  if (!body.is_object()) throw ApiError::bad_request("json-object-expected");
  // `validate` expects every field, so missing keys are filled from the stored row. For example, a
  // body with only "name" keeps the current email, contacts and status.
  for (const auto& f : kTextFields)
    if (!body.contains(f.key)) body[f.key] = current[f.key];
  for (const auto* k : {"status", "contacts"})
    if (!body.contains(k)) body[k] = current[k];
  auto in = validate(body);
  std::string sets = "search_text = ?, updated_at = ?";
  std::vector<db::Value> values{db::Value::of(in.search_text), db::Value::of(db::now())};
  for (auto& [k, v] : in.values) {
    sets += ", " + k + " = ?";
    values.push_back(v);
  }
  // The id and company id go last, to match the two placeholders of the WHERE clause.
  values.push_back(db::Value::of(id));
  values.push_back(db::Value::of(ctx.company_id()));
  conn.query_values("UPDATE suppliers SET " + sets + " WHERE id = ? AND company_id = ?", values)
      .step();
  tx.commit();
  return Response::json(load(ctx, id, true));
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Used only for its not-found check on a supplier of another company.
  load(ctx, id, false);
  auto st = conn.query(std::string("SELECT count(*) FROM restocking_orders WHERE supplier_id = ? "
                                   "AND status IN ") +
                           kActiveStatuses,
                       id);
  st.step();
  // A supplier with any draft, pending, sent, confirmed or partially received order is not
  // deleted. The reply is 409 with the count instead.
  if (const auto active = st.i64(0); active > 0)
    return Response::json({{"message", "supplier-has-active-orders"}, {"active_orders", active}},
                          409);
  conn.exec("DELETE FROM suppliers WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  return Response::empty(204);
}

// An empty optional means the field was absent, null or an empty string.
struct LinkFields {
  std::optional<money::Decimal> min_stock, reorder, unit_cost, declared;
  std::optional<std::string> sku;
  std::optional<std::int64_t> lead_time, priority;
};

// Link fields of one item; `p` prefixes the error keys ("items.0.").
LinkFields read_link(const json& body, const std::string& p, http::FieldErrors& errors) {
  LinkFields f;
  auto num = [&](const char* key, std::optional<money::Decimal>& out) {
    if (!body.contains(key) || body[key].is_null() ||
        (body[key].is_string() && body[key].get<std::string>().empty()))
      return;
    auto d = read_decimal(body[key]);
    if (!d || d->sign() < 0)
      errors.add(p + key, std::string("supplier-item-") + key + "-must-be-a-non-negative-number");
    else
      out = d;
  };
  auto whole = [&](const char* key, std::optional<std::int64_t>& out, std::int64_t min,
                   std::int64_t max) {
    if (!body.contains(key) || body[key].is_null() ||
        (body[key].is_string() && body[key].get<std::string>().empty()))
      return;
    auto d = read_decimal(body[key]);
    if (!d || d->fraction_digits() > 0 || *d < money::Decimal::from_int(min) ||
        *d > money::Decimal::from_int(max))
      errors.add(p + key, std::string("supplier-item-") + key + "-is-invalid");
    else
      out = d->to_units(0);
  };
  num("min_stock_level", f.min_stock);
  num("reorder_quantity", f.reorder);
  num("unit_cost", f.unit_cost);
  num("declared_stock", f.declared);
  whole("lead_time_days", f.lead_time, 0, 3650);
  whole("priority", f.priority, 1, 1000);
  http::FieldReader r(body, "supplier-item");
  f.sku = r.text("supplier_sku", 100);
  for (const auto& [field, codes] : r.errors().fields().items())
    for (const auto& code : codes) errors.add(p + field, code.get<std::string>());
  return f;
}

// Inserts the link, or updates it when the supplier/item pair already exists. Unset minimum and
// reorder quantities are stored as 0. An unset declared stock keeps the stored value through
// `coalesce`. Every other unset field overwrites the stored value with null.
void save_link(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id,
               std::int64_t item_id, const LinkFields& f) {
  const auto now = db::now();
  auto e4 = [](const std::optional<money::Decimal>& d) {
    return d ? std::optional<std::int64_t>(to_e4(*d)) : std::nullopt;
  };
  conn.exec(
      "INSERT INTO supplier_items (company_id, supplier_id, inventory_item_id, min_stock_level_e4,"
      " reorder_quantity_e4, unit_cost_e4, supplier_sku, lead_time_days, priority, "
      "declared_stock_e4, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (supplier_id, inventory_item_id) DO UPDATE SET "
      "min_stock_level_e4 = excluded.min_stock_level_e4, reorder_quantity_e4 = "
      "excluded.reorder_quantity_e4, unit_cost_e4 = excluded.unit_cost_e4, supplier_sku = "
      "excluded.supplier_sku, lead_time_days = excluded.lead_time_days, priority = "
      "excluded.priority, declared_stock_e4 = coalesce(excluded.declared_stock_e4, "
      "declared_stock_e4), updated_at = excluded.updated_at",
      company_id, supplier_id, item_id, e4(f.min_stock).value_or(0), e4(f.reorder).value_or(0),
      e4(f.unit_cost), f.sku, f.lead_time, f.priority, e4(f.declared), now, now);
}

// Accepts 1 to 500 entries. All entries are checked before any is saved, so one bad entry saves
// nothing. An entry whose item is missing is not read further. `linked` counts the accepted
// entries, so a repeated item is counted each time.
Response link_items(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  const auto body = ctx.body();
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array() ||
      body["items"].empty() || body["items"].size() > 500)
    throw ApiError::field("items", "supplier-items-are-required");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Checked inside the transaction before any item is read.
  require_supplier(conn, ctx.company_id(), id);
  http::FieldErrors errors;
  std::vector<std::pair<std::int64_t, LinkFields>> links;
  for (std::size_t i = 0; i < body["items"].size(); ++i) {
    const auto& it = body["items"][i];
    const std::string p = "items." + std::to_string(i) + ".";
    if (!it.is_object()) {
      errors.add("items." + std::to_string(i), "supplier-item-must-be-an-object");
      continue;
    }
    http::FieldReader r(it, "supplier-item");
    auto item_id = r.id("inventory_item_id");
    if (!item_id || !stock::find_item(conn, ctx.company_id(), *item_id)) {
      errors.add(p + "inventory_item_id", "inventory-item-not-found");
      continue;
    }
    links.emplace_back(*item_id, read_link(it, p, errors));
  }
  errors.throw_if_any();
  for (const auto& [item_id, f] : links) save_link(conn, ctx.company_id(), id, item_id, f);
  tx.commit();
  return Response::json({{"success", true}, {"linked", links.size()}});
}

Response update_link(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  const auto item_id = ctx.id_param("itemId", "supplier-item-not-found");
  const auto body = ctx.body();
  if (!body.is_object()) throw ApiError::bad_request("json-object-expected");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  require_supplier(conn, ctx.company_id(), id);
  {
    auto st =
        conn.query("SELECT 1 FROM supplier_items WHERE supplier_id = ? AND inventory_item_id = ?",
                   id, item_id);
    if (!st.step()) throw ApiError::not_found("supplier-item-not-found");
  }
  // Fields left out keep their values.
  json merged = body;
  for (const auto& link : item_links(conn, ctx.company_id(), id))
    if (link["inventory_item_id"] == item_id)
      for (const auto& [k, v] : link.items())
        if (!merged.contains(k)) merged[k] = v;
  http::FieldErrors errors;
  auto f = read_link(merged, "", errors);
  errors.throw_if_any();
  save_link(conn, ctx.company_id(), id, item_id, f);
  tx.commit();
  // Returns the saved link as `item_links` presents it. The 204 is reached only if the link is not
  // found after saving.
  for (const auto& link : item_links(conn, ctx.company_id(), id))
    if (link["inventory_item_id"] == item_id) return Response::json(link);
  return Response::empty(204);
}

Response unlink_item(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  const auto item_id = ctx.id_param("itemId", "supplier-item-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  require_supplier(conn, ctx.company_id(), id);
  conn.exec("DELETE FROM supplier_items WHERE supplier_id = ? AND inventory_item_id = ?", id,
            item_id);
  // Nothing was deleted, so the item was not linked to this supplier; the transaction is not
  // committed.
  if (conn.changes() == 0) throw ApiError::not_found("supplier-item-not-found");
  tx.commit();
  return Response::json({{"success", true}});
}

Response unlink_account(Context& ctx) {
  const auto id = ctx.id_param("supplierId", "supplier-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto s = load(ctx, id, false);
  // Unlinking a supplier that has no linked account is a conflict, not a no-op.
  if (s["linked_company"].is_null()) throw ApiError(409, "supplier-not-linked");
  auto st = conn.query(std::string("SELECT count(*) FROM restocking_orders WHERE supplier_id = ? "
                                   "AND status IN ") +
                           kInProgressStatuses,
                       id);
  st.step();
  if (st.i64(0) > 0) throw ApiError(409, "unlink-blocked-active-orders");
  // The name for the event comes from `s`, which was loaded before this update cleared the link.
  conn.exec("UPDATE suppliers SET linked_company_id = NULL, updated_at = ? WHERE id = ?", db::now(),
            id);
  add_event(conn, ctx.company_id(), "unlinked", std::nullopt, id,
            {{"company", s["linked_company"]["name"]}});
  tx.commit();
  return Response::json({{"success", true}});
}

// Inventory items for the pickers (link products, order lines, substitutes).
Response item_search(Context& ctx) {
  // The search text is limited to 200 characters. The limit defaults to 15 and is capped at 100; a
  // limit that does not parse keeps the default.
  const auto text = http::search_param(ctx.req, "search", 200);
  int limit = 15;
  if (auto l = http::parse_id(ctx.req.query_param("limit")))
    limit = static_cast<int>(std::min<std::int64_t>(*l, 100));
  json out = json::array();
  for (const auto& it : stock::search(ctx.db(), ctx.company_id(), text, limit))
    out.push_back({{"id", it.id}, {"name", it.name}, {"quantity", it.quantity.to_json()}});
  return Response::json({{"results", out}});
}

}  // namespace

// Built once on first use; names the text index over the suppliers table's `search_text` column.
const db::TextIndex& suppliers_text_index() {
  static const db::TextIndex index{"suppliers_text", "suppliers", "search_text"};
  return index;
}

void install_supplier_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  // Sort indexes are ensured at install time from the same list definition the route uses.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  r.get("companies/suppliers", company("suppliers", "view"),
        [](Context& ctx) { return http::run_list(ctx, list_def()); });
  r.post("companies/suppliers", company("suppliers", "create"), create);
  // The picker route uses "view" permission, the same as the directory.
  r.get("companies/suppliers/inventory-items", company("suppliers", "view"), item_search);
  r.get("companies/suppliers/{supplierId}", company("suppliers", "view"), [](Context& ctx) {
    return Response::json(load(ctx, ctx.id_param("supplierId", "supplier-not-found"), true));
  });
  r.put("companies/suppliers/{supplierId}", company("suppliers", "edit"), update);
  r.del("companies/suppliers/{supplierId}", company("suppliers", "delete"), remove);
  r.post("companies/suppliers/{supplierId}/link-items", company("suppliers", "edit"), link_items);
  r.put("companies/suppliers/{supplierId}/item-link/{itemId}", company("suppliers", "edit"),
        update_link);
  r.del("companies/suppliers/{supplierId}/unlink-items/{itemId}", company("suppliers", "edit"),
        unlink_item);
  r.del("companies/suppliers/{supplierId}/link", company("suppliers", "edit"), unlink_account);
}

}  // namespace kelvane::suppliers
