// Routes of the customer directory. Every route is company-scoped by the router
// (membership + permission pair); every query also filters by the company id.
#include "core/http/field_reader.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "customers.hpp"

namespace kelvane::customers {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;

// Usage counts the client shows before a delete.
const std::vector<std::string> kUsageKeys = {"quotes", "orders"};

// Lower-case, accent-folded text the list search matches against.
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

// Columns shared by insert and update. Callers add notes, company, author and timestamps
// themselves.
db::Values values_of(const CustomerInput& in) {
  using db::Value;
  return {{"is_company", Value::of(in.is_company)}, {"first_name", Value::of(in.first_name)},
          {"last_name", Value::of(in.last_name)},   {"name", Value::of(in.name)},
          {"email", Value::of(in.email)},           {"phone_code", Value::of(in.phone_code)},
          {"phone", Value::of(in.phone)},           {"address", Value::of(in.address)},
          {"zip_code", Value::of(in.zip_code)},     {"city", Value::of(in.city)},
          {"country", Value::of(in.country)},       {"vat_id", Value::of(in.vat_id)},
          {"regon_id", Value::of(in.regon_id)},     {"search_text", Value::of(search_text_of(in))}};
}

json find(Context& ctx, std::int64_t id) {
  // The customer's JSON within the caller's company, which also serves as the response body. A
  // foreign or unknown id is reported as "customer-not-found".
  return http::find_in_company(ctx, customers_table(), id, "customer-not-found");
}

// The path's customer id, checked to belong to the caller's company.
std::int64_t customer_id(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  // The lookup's result is discarded; only its company check matters.
  find(ctx, id);
  return id;
}

Response create(Context& ctx) {
  // Validation runs before the transaction opens, and field errors are thrown before anything is
  // written.
  auto v = validate_customer(ctx.body());
  v.errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = insert_customer(conn, ctx.company_id(), v.input, ctx.user_id());
  tx.commit();
  // The row is read back, so the 201 body shows what was actually stored.
  return Response::json(find(ctx, id), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  auto v = validate_customer(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // The lookup runs before the validation errors are thrown, so a customer outside the company is
  // reported as not found even when the body is also invalid.
  find(ctx, id);
  v.errors.throw_if_any();
  auto values = values_of(v.input);
  // Notes are written only when the body carried them, so an update without notes leaves the
  // stored notes alone.
  if (v.input.has_notes) values.emplace_back("notes", db::Value::of(v.input.notes));
  values.emplace_back("updated_at", db::Value::of(db::now()));
  customers_table().update(conn, ctx.company_id(), id, values);
  tx.commit();
  return Response::json(find(ctx, id));
}

Response update_notes(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "customer");
  // Checked as rich text against both a character limit and a byte limit. An absent value is
  // stored as NULL and returned as null.
  const auto notes = r.rich_text("notes", kNotesMaxLength, kNotesMaxBytes);
  r.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  find(ctx, id);
  const db::Values values = {{"notes", db::Value::of(notes)},
                             {"updated_at", db::Value::of(db::now())}};
  customers_table().update(conn, ctx.company_id(), id, values);
  tx.commit();
  return Response::json({{"notes", notes ? json(*notes) : json(nullptr)}});
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("customerId", "customer-not-found");
  // Only "1" or "true" forces the delete.
  const auto& force = ctx.req.query_param("force");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  find(ctx, id);
  auto usage = http::usage_counts(ctx, "customers", id, kUsageKeys);
  // A customer still referenced by quotes or orders gets a 409 carrying the counts, unless the
  // delete is forced.
  if (usage["total"].get<std::int64_t>() > 0) {
    if (force != "1" && force != "true") {
      usage["message"] = "customer-has-related-records";
      return Response::json(usage, 409);
    }
    // Detaching happens in the same transaction as the delete, so either both are committed or
    // neither.
    http::detach_references(ctx, "customers", id);
  }
  customers_table().remove(conn, ctx.company_id(), id);
  tx.commit();
  return Response::empty(204);
}

}  // namespace

const db::Table& customers_table() {
  // Built once on first use. ColumnKind marks the flag and time columns; the rest use the default
  // kind.
  static const db::Table table{"customers",
                               {{"is_company", ColumnKind::flag},
                                {"first_name"},
                                {"last_name"},
                                {"name"},
                                {"email"},
                                {"phone_code"},
                                {"phone"},
                                {"address"},
                                {"zip_code"},
                                {"city"},
                                {"country"},
                                {"vat_id"},
                                {"regon_id"},
                                {"notes"},
                                {"created_at", ColumnKind::time},
                                {"updated_at", ColumnKind::time}}};
  return table;
}

const db::TextIndex& customers_text_index() {
  static const db::TextIndex index{"customers_text", "customers", "search_text"};
  return index;
}

const http::ListDef& list_def() {
  // Built once by an immediately invoked lambda on the first call.
  static const http::ListDef def = [] {
    http::ListSpec s;
    // Client sort keys map to SQL expressions; "name" sorts sort_name without regard to case.
    s.sort_columns = {
        {"id", "id"},
        {"name", "sort_name COLLATE NOCASE"},
        {"email", "email COLLATE NOCASE"},
        {"city", "city COLLATE NOCASE"},
        {"created_at", "created_at"},
    };
    // Without a sort parameter, the newest ids come first.
    s.default_sort = "id";
    s.default_dir = "desc";
    s.filters = {
        {"is_company", {"is_company", http::ListSpec::FilterType::boolean, {}}},
        {"id", {"id", http::ListSpec::FilterType::integer, {}}},
    };
    return http::ListDef{
        .table = customers_table(), .spec = s, .text_index = customers_text_index()};
  }();
  return def;
}

std::int64_t insert_customer(db::Connection& conn, std::int64_t company_id, const CustomerInput& in,
                             std::int64_t created_by) {
  const auto now = db::now();
  auto values = values_of(in);
  values.emplace_back("company_id", db::Value::of(company_id));
  // Unlike update, insert always writes notes, even when they are null.
  values.emplace_back("notes", db::Value::of(in.notes));
  // A created_by of zero or less is stored as NULL.
  values.emplace_back("created_by", created_by > 0 ? db::Value::of(created_by) : db::Value::null());
  // Both timestamps take the same instant, so a new row has created_at equal to updated_at.
  values.emplace_back("created_at", db::Value::of(now));
  values.emplace_back("updated_at", db::Value::of(now));
  return customers_table().insert(conn, values);
}

namespace {

// The text of a LIKE pattern made by like_pattern ("%text%" with %, _ and \ escaped).
std::string text_of_pattern(const std::string& like) {
  std::string out;
  // Strips the first and last character and unescapes backslashes. "%50\%%" becomes "50%", and a
  // string shorter than two characters gives "".
  const auto end = like.size() > 0 ? like.size() - 1 : 0;
  for (std::size_t i = 1; i < end; ++i) {
    if (like[i] == '\\' && i + 1 < end) ++i;
    out.push_back(like[i]);
  }
  return out;
}

}  // namespace

// Fills one category of a wider search through the customer list's own search, and reports the
// full match count through total.
json search_category(Context& ctx, const std::string& like, int limit, std::int64_t& total) {
  // The list's own search, sorted by name: the company's text index, never a table scan.
  const auto& def = list_def();
  http::ListQuery q;
  q.limit = limit;
  q.sort = "name";
  q.order_by = def.spec.sort_columns.at("name") + " ASC";
  q.search = text_of_pattern(like);
  const auto plan = http::plan_list(def, q, ctx.company_id());
  json items = json::array();
  total = 0;
  // A search the plan already knows cannot match returns no items with total 0.
  if (plan.no_match) return items;
  auto& conn = ctx.db();
  // The first build only feeds the count; the page SQL is rebuilt once the total is known.
  auto sql = http::list_sql(def, plan, 0);
  {
    auto count = conn.query_values(sql.count, sql.count_values);
    count.step();
    total = count.i64(0);
  }
  if (total == 0) return items;
  sql = http::list_sql(def, plan, total);
  // Only what the search shows.
  const auto from = sql.page.find(" FROM ");
  // Keeps the page query from its first " FROM " onward and swaps in only the four columns read by
  // position below.
  sql.page = "SELECT id, sort_name, email, phone" + sql.page.substr(from);
  // Appended after the plan's own values to bind limit rows from offset 0.
  sql.page_values.push_back(db::Value::of(static_cast<std::int64_t>(limit)));
  sql.page_values.push_back(db::Value::of(std::int64_t{0}));
  auto st = conn.query_values(sql.page, sql.page_values);
  while (st.step()) {
    items.push_back({{"id", st.i64(0)},
                     {"name", st.text(1)},
                     {"email", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)},
                     {"phone", st.opt_text(3) ? json(*st.opt_text(3)) : json(nullptr)}});
  }
  return items;
}

void install_routes(App& app) {
  // Sort indexes are made sure of once, before any route can run a list query.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  // Every route passes a company guard that pairs a module with a permission.
  r.get("companies/customers", company("customers", "view"),
        [](Context& ctx) { return http::run_list(ctx, list_def()); });
  r.post("companies/customers", company("customers", "create"), create);
  r.get("companies/customers/{customerId}", company("customers", "view"), [](Context& ctx) {
    return Response::json(find(ctx, ctx.id_param("customerId", "customer-not-found")));
  });
  r.get("companies/customers/{customerId}/usage", company("customers", "view"), [](Context& ctx) {
    return Response::json(http::usage_counts(ctx, "customers", customer_id(ctx), kUsageKeys));
  });
  r.patch("companies/customers/{customerId}/update", company("customers", "edit"), update);
  r.put("companies/customers/{customerId}/notes/update", company("customers", "edit"),
        update_notes);
  r.del("companies/customers/{customerId}/delete", company("customers", "delete"), remove);
  // Linked pages check the linked module's view permission, and customer_id confirms the customer
  // belongs to the company.
  for (const char* linked : {"quotes", "contracts"}) {
    r.get(std::string("companies/customers/{customerId}/") + linked, company(linked, "view"),
          [linked](Context& ctx) {
            return Response::json(http::linked_page(ctx, "customers", linked, customer_id(ctx)));
          });
  }
}

}  // namespace kelvane::customers
