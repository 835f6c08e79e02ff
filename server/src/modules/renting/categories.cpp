// Machine categories: the company's list, and the categories a machine carries.
#include "categories.hpp"

#include <set>

#include "core/http/list_runner.hpp"
#include "core/http/validate.hpp"
#include "core/text/fold.hpp"

namespace kelvane::renting {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// The limit is counted in UTF-8 characters, not bytes, through utf8_length.
constexpr std::size_t kNameMax = 100;
// A machine may carry at most this many entries in `category_ids`.
constexpr std::size_t kMaxPerMachine = 20;

const db::Table& categories_table() {
  static const db::Table table{"renting_categories", {{"name"}, {"color"}}};
  return table;
}

const http::ListDef& categories_def() {
  // Built once on first use; the lambda runs only for that first call.
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"}, {"name", "name COLLATE NOCASE"}};
    s.default_sort = "name";
    s.default_dir = "asc";
    // Search text is folded the same way as the stored `search_text`, then matched as a substring
    // with `\` as the LIKE escape.
    return http::ListDef{categories_table(), s, [](const std::string& search) {
                           return db::Condition{
                               "search_text LIKE ? ESCAPE '\\'",
                               {db::Value::of(db::like_contains(text::fold_text(search)))}};
                         }};
  }();
  return def;
}

// Accepts only `#` followed by six hex digits of either case, e.g. `#A1b2C3`; three-digit forms
// fail the length check.
bool is_hex_colour(const std::string& c) {
  return c.size() == 7 && c[0] == '#' &&
         c.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// Name and colour of a category body; both required when creating.
std::pair<std::optional<std::string>, std::optional<std::string>> read_category(const json& body,
                                                                                bool creating) {
  http::FieldErrors errors;
  std::optional<std::string> name, color;
  // On update a missing `name` leaves the name alone; on create, or when it is present, it must be
  // a non-empty string after trimming, and a non-string value counts as empty.
  if (body.contains("name") || creating) {
    const auto raw = body.contains("name") && body["name"].is_string()
                         ? text::trim(body["name"].get<std::string>())
                         : std::string();
    if (raw.empty())
      errors.add("name", "name-is-required");
    else if (text::utf8_length(raw) > kNameMax)
      errors.add("name", "name-exceeds-maximum-length");
    else
      name = raw;
  }
  // An absent or null colour leaves the colour unchanged on update, and on create the default
  // below is used; any non-string value fails the hex check.
  if (body.contains("color") && !body["color"].is_null()) {
    const auto raw = body["color"].is_string() ? body["color"].get<std::string>() : "";
    if (!is_hex_colour(raw))
      errors.add("color", "color-must-be-a-hex-code");
    else
      color = http::to_lower(raw);
  } else if (creating) {
    color = "#6c757d";
  }
  // Errors from both fields are gathered first, so one response can report name and colour
  // together.
  errors.throw_if_any();
  return {name, color};
}

// Names clash when their folded forms match within the company; `except` keeps the category being
// renamed from clashing with itself, and 0 is passed on create.
void refuse_taken_name(Context& ctx, const std::string& name, std::int64_t except) {
  auto st = ctx.db().query(
      "SELECT 1 FROM renting_categories WHERE company_id = ? AND search_text = ? AND id <> ?",
      ctx.company_id(), text::fold_text(name), except);
  if (st.step()) throw ApiError::field("name", "category-name-already-exists");
}

Response create(Context& ctx) {
  const auto [name, color] = read_category(ctx.body(), true);
  auto& conn = ctx.db();
  // The uniqueness check and the insert share one transaction, so a failed check leaves no row
  // behind.
  db::Transaction tx(conn);
  refuse_taken_name(ctx, *name, 0);
  const auto id =
      categories_table().insert(conn, {{"company_id", db::Value::of(ctx.company_id())},
                                       {"name", db::Value::of(*name)},
                                       {"color", db::Value::of(*color)},
                                       {"search_text", db::Value::of(text::fold_text(*name))},
                                       {"created_at", db::Value::of(db::now())}});
  tx.commit();
  return Response::json({{"id", id}, {"name", *name}, {"color", *color}}, 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("id", "category-not-found");
  const auto [name, color] = read_category(ctx.body(), false);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  db::Values values;
  if (name) {
    refuse_taken_name(ctx, *name, id);
    values.emplace_back("name", db::Value::of(*name));
    values.emplace_back("search_text", db::Value::of(text::fold_text(*name)));
  }
  if (color) values.emplace_back("color", db::Value::of(*color));
  // When the body changes nothing, no update runs and the id is not looked up, so the reply is 204
  // either way; otherwise zero updated rows, for an unknown id or one from another company, gives
  // 404.
  if (!values.empty() && categories_table().update(conn, ctx.company_id(), id, values) == 0)
    throw ApiError::not_found("category-not-found");
  tx.commit();
  return Response::empty(204);
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("id", "category-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // The machines simply lose it.
  if (categories_table().remove(conn, ctx.company_id(), id) == 0)
    throw ApiError::not_found("category-not-found");
  tx.commit();
  return Response::empty(204);
}

}  // namespace

// Absent or null returns nullopt, which callers read as "leave as is"; an empty array returns an
// empty list, which set_categories turns into no categories. A non-array or more than 20 entries
// adds `category-ids-must-be-a-list`, and any non-integer entry adds `category-not-found`; both
// return nullopt.
std::optional<std::vector<std::int64_t>> read_category_ids(const json& body,
                                                           http::FieldErrors& errors) {
  if (!body.contains("category_ids") || body["category_ids"].is_null()) return std::nullopt;
  const auto& v = body["category_ids"];
  std::vector<std::int64_t> ids;
  if (!v.is_array() || v.size() > kMaxPerMachine) {
    errors.add("category_ids", "category-ids-must-be-a-list");
    return std::nullopt;
  }
  for (const auto& id : v) {
    if (!id.is_number_integer()) {
      errors.add("category_ids", "category-not-found");
      return std::nullopt;
    }
    ids.push_back(id.get<std::int64_t>());
  }
  return ids;
}

// The links are deleted first and rebuilt, and a repeated id is linked once. An id outside the
// company throws partway through, so the caller's transaction must roll back the delete and the
// links already inserted.
void set_categories(Context& ctx, std::int64_t equipment_id, const std::vector<std::int64_t>& ids) {
  auto& conn = ctx.db();
  conn.exec("DELETE FROM renting_equipment_categories WHERE equipment_id = ?", equipment_id);
  std::set<std::int64_t> seen;
  for (auto id : ids) {
    if (!seen.insert(id).second) continue;
    auto st = conn.query("SELECT 1 FROM renting_categories WHERE id = ? AND company_id = ?", id,
                         ctx.company_id());
    if (!st.step()) throw ApiError::field("category_ids", "category-not-found");
    conn.exec("INSERT INTO renting_equipment_categories (equipment_id, category_id) VALUES (?, ?)",
              equipment_id, id);
  }
}

// Returns an empty array when the machine has no categories.
json categories_json(db::Connection& conn, std::int64_t equipment_id) {
  json out = json::array();
  auto st = conn.query(
      "SELECT c.id, c.name, c.color FROM renting_equipment_categories ec JOIN renting_categories "
      "c ON c.id = ec.category_id WHERE ec.equipment_id = ? ORDER BY c.name COLLATE NOCASE",
      equipment_id);
  while (st.step()) out.push_back({{"id", st.i64(0)}, {"name", st.text(1)}, {"color", st.text(2)}});
  return out;
}

// The sort indexes for the list's sort columns are ensured before the routes are registered.
void install_category_routes(App& app) {
  http::ensure_sort_indexes(app.db.conn(), categories_def());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/renting/categories";
  r.get(base, company("renting", "view"),
        [](Context& ctx) { return http::run_list(ctx, categories_def()); });
  r.post(base, company("renting", "create"), create);
  r.put(base + "/{id}", company("renting", "edit"), update);
  r.del(base + "/{id}", company("renting", "delete"), remove);
}

}  // namespace kelvane::renting
