// Routes of the customer directory. Every route is company-scoped by the router
// (membership + permission pair); every query also filters by the company id.
#include <string>
#include <vector>

#include "core/http/list_query.hpp"
#include "customers.hpp"
#include "core/text/fold.hpp"

namespace kelvane::customers {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

constexpr const char* kColumns =
    "id, is_company, first_name, last_name, name, email, phone_code, phone, address, zip_code, "
    "city, "
    "country, vat_id, regon_id, notes, created_at, updated_at";

json row_to_json(db::Stmt& st) {
  auto text = [&](int col) -> json {
    auto v = st.opt_text(col);
    return v ? json(*v) : json(nullptr);
  };
  return {
      {"id", st.i64(0)},
      {"is_company", st.i32(1)},
      {"first_name", text(2)},
      {"last_name", text(3)},
      {"name", text(4)},
      {"email", text(5)},
      {"phone_code", text(6)},
      {"phone", text(7)},
      {"address", text(8)},
      {"zip_code", text(9)},
      {"city", text(10)},
      {"country", text(11)},
      {"vat_id", text(12)},
      {"regon_id", text(13)},
      {"notes", text(14)},
      {"created_at", db::iso_time(st.i64(15))},
      {"updated_at", db::iso_time(st.i64(16))},
  };
}

// The customer of the caller's company, or 404 (also for another company's customer).
json load_customer(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(
      std::string("SELECT ") + kColumns + " FROM customers WHERE id = ? AND company_id = ?", id,
      ctx.company_id());
  if (!st.step()) throw ApiError::not_found("customer-not-found");
  return row_to_json(st);
}

std::int64_t customer_id(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  load_customer(ctx, id);
  return id;
}

void throw_field_errors(const FieldErrors& errors) {
  if (errors.empty()) return;
  http::FieldErrors out;
  for (const auto& [field, codes] : errors)
    for (const auto& code : codes) out.add(field, code);
  out.throw_if_any();
}

// Tables of other modules that point at customers; counted only when present.
bool has_customer_link(db::Connection& conn, const char* table) {
  auto st = conn.query("SELECT 1 FROM pragma_table_info(?) WHERE name = 'customer_id'", table);
  return st.step();
}

std::int64_t count_linked(db::Connection& conn, const char* table, std::int64_t company_id,
                          std::int64_t id) {
  if (!has_customer_link(conn, table)) return 0;
  auto st = conn.query(std::string("SELECT COUNT(*) FROM \"") + table +
                           "\" WHERE customer_id = ? AND company_id = ?",
                       id, company_id);
  st.step();
  return st.i64(0);
}

json usage_of(db::Connection& conn, std::int64_t company_id, std::int64_t id) {
  const auto quotes = count_linked(conn, "quotes", company_id, id);
  const auto orders = count_linked(conn, "orders", company_id, id);
  return {{"quotes_count", quotes}, {"orders_count", orders}, {"total", quotes + orders}};
}

// A page of another module's records of one customer, whatever its columns.
json linked_page(Context& ctx, const char* table, std::int64_t id) {
  http::ListSpec spec;
  spec.sort_columns = {{"id", "id"}};
  spec.default_sort = "id";
  spec.default_dir = "desc";
  auto q = http::parse_list_query(ctx.req, spec);
  auto& conn = ctx.db();
  if (!has_customer_link(conn, table)) return http::paged(json::array(), 0, q);
  std::string fields;
  auto cols = conn.query("SELECT name FROM pragma_table_info(?)", table);
  while (cols.step()) {
    const auto name = cols.text(0);
    if (name.find('"') != std::string::npos || name.find('\'') != std::string::npos) continue;
    fields += (fields.empty() ? "'" : ", '") + name + "', \"" + name + "\"";
  }
  const std::string from =
      std::string(" FROM \"") + table + "\" WHERE customer_id = ? AND company_id = ?";
  auto count = conn.query("SELECT COUNT(*)" + from, id, ctx.company_id());
  count.step();
  const auto total = count.i64(0);
  json rows = json::array();
  auto st = conn.query(
      "SELECT json_object(" + fields + ")" + from + " ORDER BY " + q.order_by + " LIMIT ? OFFSET ?",
      id, ctx.company_id(), static_cast<std::int64_t>(q.limit), q.offset());
  while (st.step()) rows.push_back(json::parse(st.text(0)));
  return http::paged(std::move(rows), total, q);
}

const http::ListSpec& list_spec() {
  static const http::ListSpec spec = [] {
    http::ListSpec s;
    s.sort_columns = {
        {"id", "id"},
        {"name", "sort_name COLLATE NOCASE"},
        {"email", "email COLLATE NOCASE"},
        {"city", "city COLLATE NOCASE"},
        {"created_at", "created_at"},
    };
    s.default_sort = "id";
    s.default_dir = "desc";
    s.filters = {
        {"is_company", {"is_company", http::ListSpec::FilterType::boolean, {}}},
        {"id", {"id", http::ListSpec::FilterType::integer, {}}},
    };
    s.default_limit = 25;
    s.max_limit = 100;
    return s;
  }();
  return spec;
}

std::string list_body(Context& ctx) {
  auto q = http::parse_list_query(ctx.req, list_spec());
  std::string where = " WHERE company_id = ?" + q.where;
  std::vector<db::Value> values{db::Value::of(ctx.company_id())};
  for (auto& v : q.values) values.push_back(v);
  const std::string& search = q.search;
  if (!search.empty()) {
    const std::string folded = text::fold_text(search);
    if (text::utf8_length(folded) >= 3) {
      // Trigram index: the folded text as one quoted phrase matches any substring.
      std::string phrase = "\"";
      for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
      phrase += "\"";
      where += " AND id IN (SELECT rowid FROM customers_search WHERE customers_search MATCH ?)";
      values.push_back(db::Value::of(phrase));
    } else {
      where += " AND search_text LIKE ? ESCAPE '\\'";
      values.push_back(db::Value::of(http::like_pattern(folded)));
    }
  }
  // Count and page both walk the company's index; with a search each entry is checked
  // against the trigram index's matches, and the page walk stops at the limit.
  auto& conn = ctx.db();
  auto count = conn.query_values("SELECT COUNT(*) FROM customers" + where, values);
  count.step();
  const auto total = count.i64(0);
  json rows = json::array();
  if (total > q.offset()) {
    auto page_values = values;
    page_values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
    page_values.push_back(db::Value::of(q.offset()));
    auto st = conn.query_values(std::string("SELECT ") + kColumns + " FROM customers" + where +
                                    " ORDER BY " + q.order_by + ", id DESC LIMIT ? OFFSET ?",
                                page_values);
    while (st.step()) rows.push_back(row_to_json(st));
  }
  return Response::json(http::paged(std::move(rows), total, q)).body;
}

// A list page is read far more often than customers change: the answer is kept per
// connection, by company and exact query, until anything is written to the database.
Response list(Context& ctx) {
  const auto& target = ctx.req.target;
  const auto query = target.find('?');
  std::string key = "customers:list:" + std::to_string(ctx.company_id());
  if (query != std::string::npos) key.append(target, query, std::string::npos);
  Response res;
  res.body = ctx.db().memo<std::string>(key, [&] { return list_body(ctx); });
  return res;
}

Response create(Context& ctx) {
  auto v = validate_customer(ctx.body());
  throw_field_errors(v.errors);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = insert_customer(conn, ctx.company_id(), v.input, ctx.user_id());
  tx.commit();
  return Response::json(load_customer(ctx, id), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  auto v = validate_customer(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_customer(ctx, id);
  throw_field_errors(v.errors);
  const auto& in = v.input;
  conn.exec(
      "UPDATE customers SET is_company = ?, first_name = ?, last_name = ?, name = ?, email = ?, "
      "phone_code = ?, "
      "phone = ?, address = ?, zip_code = ?, city = ?, country = ?, vat_id = ?, regon_id = ?, "
      "search_text = ?, "
      "updated_at = ? WHERE id = ? AND company_id = ?",
      in.is_company, in.first_name, in.last_name, in.name, in.email, in.phone_code, in.phone,
      in.address, in.zip_code, in.city, in.country, in.vat_id, in.regon_id, search_text_of(in),
      db::now(), id, ctx.company_id());
  if (in.has_notes)
    conn.exec("UPDATE customers SET notes = ? WHERE id = ? AND company_id = ?", in.notes, id,
              ctx.company_id());
  tx.commit();
  return Response::json(load_customer(ctx, id));
}

Response update_notes(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  const auto body = ctx.body();
  std::optional<std::string> notes;
  if (auto code = validate_notes(body.contains("notes") ? body["notes"] : json(nullptr), notes))
    throw ApiError::field("notes", *code);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_customer(ctx, id);
  conn.exec("UPDATE customers SET notes = ?, updated_at = ? WHERE id = ? AND company_id = ?", notes,
            db::now(), id, ctx.company_id());
  tx.commit();
  return Response::json({{"notes", notes ? json(*notes) : json(nullptr)}});
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  const bool force = ctx.req.query_param("force") == "1" || ctx.req.query_param("force") == "true";
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_customer(ctx, id);
  const auto usage = usage_of(conn, ctx.company_id(), id);
  if (usage["total"].get<std::int64_t>() > 0) {
    if (!force) {
      json body = usage;
      body["message"] = "customer-has-related-records";
      return Response::json(body, 409);
    }
    // The linked records keep the customer data they captured; only the link goes.
    for (const char* table : {"quotes", "orders"}) {
      if (has_customer_link(conn, table))
        conn.exec(std::string("UPDATE \"") + table +
                      "\" SET customer_id = NULL WHERE customer_id = ? AND company_id = ?",
                  id, ctx.company_id());
    }
  }
  conn.exec("DELETE FROM customers WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  return Response::empty(204);
}

}  // namespace

std::string search_text_of(const CustomerInput& in) {
  std::string s;
  for (const auto* f : {&in.name, &in.first_name, &in.last_name, &in.email, &in.phone, &in.vat_id,
                        &in.regon_id, &in.city}) {
    if (*f) s += text::fold_text(**f) + "\x1f";
  }
  // "Jan Kowalski" matches a search for the full name.
  if (in.first_name && in.last_name) s += text::fold_text(*in.first_name + " " + *in.last_name);
  return s;
}

std::int64_t insert_customer(db::Connection& conn, std::int64_t company_id, const CustomerInput& in,
                             std::int64_t created_by) {
  const auto now = db::now();
  conn.exec(
      "INSERT INTO customers (company_id, is_company, first_name, last_name, name, email, "
      "phone_code, phone, "
      "address, zip_code, city, country, vat_id, regon_id, notes, search_text, created_by, "
      "created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company_id, in.is_company, in.first_name, in.last_name, in.name, in.email, in.phone_code,
      in.phone, in.address, in.zip_code, in.city, in.country, in.vat_id, in.regon_id, in.notes,
      search_text_of(in), created_by > 0 ? std::optional<std::int64_t>(created_by) : std::nullopt,
      now, now);
  return conn.last_insert_id();
}

// The customers category of the global search (companies/search).
json search_category(Context& ctx, const std::string& like, int limit, std::int64_t& total) {
  const std::string pattern = text::fold_text(like);  // the escapes are ASCII and survive folding
  auto& conn = ctx.db();
  auto count = conn.query(
      "SELECT COUNT(*) FROM customers WHERE company_id = ? AND search_text LIKE ? ESCAPE '\\'",
      ctx.company_id(), pattern);
  count.step();
  total = count.i64(0);
  json items = json::array();
  auto st = conn.query(
      "SELECT id, sort_name, email, phone FROM customers WHERE company_id = ? AND search_text LIKE "
      "? ESCAPE '\\' "
      "ORDER BY sort_name COLLATE NOCASE, id LIMIT ?",
      ctx.company_id(), pattern, static_cast<std::int64_t>(limit));
  while (st.step()) {
    items.push_back({{"id", st.i64(0)},
                     {"name", st.text(1)},
                     {"email", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)},
                     {"phone", st.opt_text(3) ? json(*st.opt_text(3)) : json(nullptr)}});
  }
  return items;
}

void install_routes(App& app) {
  app.search_categories.push_back(
      {"customers", "Customers", "bi-people", {"customers", "view"}, search_category});
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/customers", company("customers", "view"), list);
  r.post("companies/customers", company("customers", "create"), create);
  r.get("companies/customers/{customerId}", company("customers", "view"), [](Context& ctx) {
    return Response::json(load_customer(ctx, ctx.id_param("customerId", "customer-not-found")));
  });
  r.get("companies/customers/{customerId}/usage", company("customers", "view"), [](Context& ctx) {
    const auto id = customer_id(ctx);
    return Response::json(usage_of(ctx.db(), ctx.company_id(), id));
  });
  r.patch("companies/customers/{customerId}/update", company("customers", "edit"), update);
  r.put("companies/customers/{customerId}/notes/update", company("customers", "edit"),
        update_notes);
  r.del("companies/customers/{customerId}/delete", company("customers", "delete"), remove);
  r.get("companies/customers/{customerId}/quotes", company("quotes", "view"),
        [](Context& ctx) { return Response::json(linked_page(ctx, "quotes", customer_id(ctx))); });
  r.get(
      "companies/customers/{customerId}/contracts", company("contracts", "view"),
      [](Context& ctx) { return Response::json(linked_page(ctx, "contracts", customer_id(ctx))); });
}

}  // namespace kelvane::customers
