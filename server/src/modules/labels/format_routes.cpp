// Print formats of labels: sizes, margins and the company's default format.
#include "labels.hpp"

namespace kelvane::labels {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Column list for the generic insert, update and remove helpers. dpi is stored as an integer,
// is_default as a flag and the timestamps as times.
const db::Table& formats_table() {
  static const db::Table table{"label_printer_settings",
                               {{"name"},
                                {"printer_type"},
                                {"label_width"},
                                {"label_height"},
                                {"unit"},
                                {"dpi", db::ColumnKind::integer},
                                {"margin_top"},
                                {"margin_right"},
                                {"margin_bottom"},
                                {"margin_left"},
                                {"is_default", db::ColumnKind::flag},
                                {"created_at", db::ColumnKind::time},
                                {"updated_at", db::ColumnKind::time}}};
  return table;
}

// Returns null when the id is missing or belongs to another company. labels_count counts every
// label whose printer_setting_id points at this format.
json format_json(db::Connection& conn, std::int64_t company, std::int64_t id) {
  auto st = conn.query(
      "SELECT id, name, printer_type, label_width, label_height, unit, dpi, margin_top, "
      "margin_right, margin_bottom, margin_left, is_default, created_at, updated_at, (SELECT "
      "COUNT(*) FROM labels l WHERE l.printer_setting_id = f.id) FROM label_printer_settings f "
      "WHERE id = ? AND company_id = ?",
      id, company);
  if (!st.step()) return nullptr;
  return {{"id", st.i64(0)},
          {"name", st.text(1)},
          {"printer_type", st.text(2)},
          {"label_width", st.f64(3)},
          {"label_height", st.f64(4)},
          {"unit", st.text(5)},
          {"dpi", st.i64(6)},
          {"margin_top", st.f64(7)},
          {"margin_right", st.f64(8)},
          {"margin_bottom", st.f64(9)},
          {"margin_left", st.f64(10)},
          {"is_default", st.boolean(11)},
          {"created_at", db::iso_time(st.i64(12))},
          {"updated_at", db::iso_time(st.i64(13))},
          {"labels_count", st.i64(14)}};
}

// Called only after check_print_format has passed, so a string value here already parses as a
// number. An absent or null key falls back to the given default.
double number(const json& body, const char* key, double fallback) {
  if (!body.contains(key) || body.at(key).is_null()) return fallback;
  const auto& v = body.at(key);
  return v.is_number() ? v.get<double>() : std::stod(v.get<std::string>());
}

// Margins default to 2, matching check_print_format. updated_at is refreshed on every write, while
// create adds company_id and created_at itself.
db::Values values_of(const json& body) {
  using db::Value;
  return {{"name", Value::of(body.at("name").get<std::string>())},
          {"printer_type", Value::of(body.at("printer_type").get<std::string>())},
          {"label_width", Value::of(number(body, "label_width", 0))},
          {"label_height", Value::of(number(body, "label_height", 0))},
          {"unit", Value::of(body.at("unit").get<std::string>())},
          {"dpi", Value::of(body.at("dpi").get<std::int64_t>())},
          {"margin_top", Value::of(number(body, "margin_top", 2))},
          {"margin_right", Value::of(number(body, "margin_right", 2))},
          {"margin_bottom", Value::of(number(body, "margin_bottom", 2))},
          {"margin_left", Value::of(number(body, "margin_left", 2))},
          {"updated_at", Value::of(db::now())}};
}

// One statement sets is_default to 1 for the chosen id and to 0 for every other format of the
// company. Afterwards only the chosen format is the default.
void make_default(db::Connection& conn, std::int64_t company, std::int64_t id) {
  conn.exec("UPDATE label_printer_settings SET is_default = (id = ?) WHERE company_id = ?", id,
            company);
}

bool wants_default(const json& body) {
  // Only true or 1 counts as wanting the default; any other value, including the text "true", does
  // not.
  const auto v = body.value("is_default", json(false));
  return v == true || v == 1;
}

Response create(Context& ctx) {
  const auto body = ctx.body();
  // Validation runs before the transaction opens, so a bad body never starts a write.
  check_print_format(body).throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto values = values_of(body);
  values.emplace_back("company_id", db::Value::of(ctx.company_id()));
  values.emplace_back("created_at", db::Value::of(db::now()));
  const auto id = formats_table().insert(conn, values);
  if (wants_default(body)) make_default(conn, ctx.company_id(), id);
  tx.commit();
  return Response::json(format_json(conn, ctx.company_id(), id), 201);
}

// Ownership is checked through format_json, so an id of another company gets the same 404 as a
// missing one.
std::int64_t format_param(Context& ctx) {
  const auto id = ctx.id_param("formatId", "printer-setting-not-found");
  if (format_json(ctx.db(), ctx.company_id(), id).is_null())
    throw ApiError::not_found("printer-setting-not-found");
  return id;
}

Response update(Context& ctx) {
  const auto body = ctx.body();
  check_print_format(body).throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // format_param runs inside the transaction, so the ownership check and the update see the same
  // rows.
  const auto id = format_param(ctx);
  formats_table().update(conn, ctx.company_id(), id, values_of(body));
  // Without is_default in the body the flag stays as it is. false clears only this format, which
  // can leave the company with no default.
  if (body.contains("is_default")) {
    if (wants_default(body)) {
      make_default(conn, ctx.company_id(), id);
    } else {
      conn.exec("UPDATE label_printer_settings SET is_default = 0 WHERE id = ?", id);
    }
  }
  tx.commit();
  return Response::json(format_json(conn, ctx.company_id(), id));
}

Response remove(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = format_param(ctx);
  formats_table().remove(conn, ctx.company_id(), id);
  tx.commit();
  return Response::empty(204);
}

Response set_default(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = format_param(ctx);
  make_default(conn, ctx.company_id(), id);
  tx.commit();
  return Response::json(format_json(conn, ctx.company_id(), id));
}

// Built once. Sorting by name ignores case, the printer_type filter accepts only the three known
// types, and search matches the name with LIKE using backslash as its escape character.
const http::ListDef& list_def() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"},
                      {"name", "name COLLATE NOCASE"},
                      {"printer_type", "printer_type"},
                      {"created_at", "created_at"}};
    s.default_sort = "name";
    s.filters = {
        {"printer_type",
         {"printer_type", http::ListSpec::FilterType::text, {"thermal", "laser", "inkjet"}}}};
    return http::ListDef{formats_table(), s, [](const std::string& search) {
                           return db::Condition{"name LIKE ? ESCAPE '\\'",
                                                {db::Value::of(http::like_pattern(search))}};
                         }};
  }();
  return def;
}

Response list(Context& ctx) {
  auto res = http::run_list(ctx, list_def());
  // Error responses from run_list pass through unchanged.
  if (res.status != 200) return res;
  auto page = json::parse(res.body);
  // Each row is rebuilt through format_json, so listed formats have the same shape as single ones,
  // labels_count included. This costs one extra query per row.
  for (auto& row : page["results"]) row = format_json(ctx.db(), ctx.company_id(), row["id"]);
  return Response::json(page);
}

}  // namespace

void install_format_routes(App& app) {
  // Creates indexes for the sortable columns at install time, before any list request arrives.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  // Each route needs the labels permission matching its action; set-default needs edit rights,
  // like update.
  r.get("companies/labels/printer-settings", company("labels", "view"), list);
  r.post("companies/labels/printer-settings", company("labels", "create"), create);
  r.put("companies/labels/printer-settings/{formatId}", company("labels", "edit"), update);
  r.del("companies/labels/printer-settings/{formatId}", company("labels", "delete"), remove);
  r.post("companies/labels/printer-settings/{formatId}/set-default", company("labels", "edit"),
         set_default);
}

}  // namespace kelvane::labels
