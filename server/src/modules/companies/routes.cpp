// The user's companies, their permissions in the selected one, roles, and the
// global search across the modules' categories.
#include <algorithm>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/http/list_query.hpp"
#include "core/http/validate.hpp"
#include "core/live/channel_access.hpp"
#include "modules/companies/companies.hpp"

namespace kelvane::companies {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;
namespace guard = http::guard;

// Maps a row selected with kCompanyColumns by position, so these indices must follow that column
// order; columns 3 to 11 may be NULL and come out as JSON null, id, slug and name are read as
// always present, and is_owner comes from the caller's membership.
json company_record(db::Stmt& st) {
  auto opt = [&](int col) -> json { return st.is_null(col) ? json(nullptr) : json(st.text(col)); };
  return {{"id", st.i64(0)},
          {"slug", st.text(1)},
          {"name", st.text(2)},
          {"login_code", opt(3)},
          {"street", opt(4)},
          {"number", opt(5)},
          {"postal_code", opt(6)},
          {"city", opt(7)},
          {"state", opt(8)},
          {"country", opt(9)},
          {"vat_country_code", opt(10)},
          {"vat_id", opt(11)},
          {"is_owner", st.boolean(12)}};
}

namespace {

// Only the caller's memberships that are not suspended count, so a suspended member no longer sees
// that company here; ordering by name and then id keeps two companies of the same name in a fixed
// order.
Response list_companies(Context& ctx) {
  auto st = ctx.db().query(std::string("SELECT ") + kCompanyColumns +
                               " FROM memberships m"
                               " JOIN companies c ON c.id = m.company_id WHERE m.user_id = ? AND "
                               "m.is_suspended = 0 ORDER "
                               "BY c.name, c.id",
                           ctx.user_id());
  json list = json::array();
  while (st.step()) list.push_back(company_record(st));
  return Response::json(list);
}

// Reads the company context of this route, which install places behind guard::member; an owner is
// answered with every permission from auth::all_permissions whatever the role holds, and role
// stays null when the membership has no role.
Response my_permissions(Context& ctx) {
  const auto& c = *ctx.company;
  json role = nullptr;
  if (c.role_id) role = {{"id", *c.role_id}, {"name", c.role_name}};
  auto perms = c.is_owner ? auth::all_permissions() : c.permissions;
  return Response::json(
      {{"is_owner", c.is_owner}, {"role", role}, {"permissions", auth::permissions_json(perms)}});
}

// ---- Roles

const std::vector<std::pair<std::string, std::vector<std::string>>>& module_groups() {
  // Built once on first call; group_of consults it only for modules that declared no group on
  // registration.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"basics", {"dashboard", "global_search", "messaging", "file_manager"}},
      {"sales", {"quotes", "contracts", "orders", "pricing"}},
      {"warehouse",
       {"inventory", "wholesale", "suppliers", "supplier_hub", "collections", "labels"}},
      {"operations", {"boards", "work_requests", "renting", "maintenance", "cute_plan"}},
      {"team", {"employees", "employee_maintenance", "roles"}},
      {"system", {"activity_log"}}};
  return groups;
}

// The group a module declared on its registration; modules not built yet are listed above.
std::string group_of(const App& app, const std::string& module) {
  // A declared group always wins over the table, and a module found in neither place falls to
  // "other"; for example a module "labels" that registered no group answers "warehouse".
  for (const auto& p : app.permission_modules)
    if (p.key == module) return p.group;
  for (const auto& [group, list] : module_groups())
    if (std::find(list.begin(), list.end(), module) != list.end()) return group;
  return "other";
}

Response role_modules(Context& ctx) {
  json list = json::array();
  for (const auto& m : auth::modules())
    list.push_back({{"key", m.key}, {"actions", m.actions}, {"group", group_of(ctx.app, m.key)}});
  return Response::json({{"modules", list}});
}

// role_json reads these columns by position; the users_count subquery counts only memberships in
// the role's own company.
constexpr const char* kRoleSelect =
    "SELECT r.id, r.name, r.description, r.is_default, r.permissions,"
    " (SELECT COUNT(*) FROM memberships m WHERE m.role_id = r.id AND m.company_id = r.company_id),"
    " r.created_at, r.updated_at FROM roles r";

// Stored permissions are JSON text, parsed with exceptions turned off and passed through
// parse_permissions and permissions_json, so the answer has the form permissions_json gives, which
// is also how create_role and update_role store it.
json role_json(db::Stmt& st) {
  return {{"id", st.i64(0)},
          {"name", st.text(1)},
          {"description", st.is_null(2) ? json(nullptr) : json(st.text(2))},
          {"is_default", st.boolean(3)},
          {"permissions", auth::permissions_json(
                              auth::parse_permissions(json::parse(st.text(4), nullptr, false)))},
          {"users_count", st.i64(5)},
          {"created_at", db::iso_time(st.i64(6))},
          {"updated_at", db::iso_time(st.i64(7))}};
}

// Filtering by company as well as id makes a role of another company answer the same 404 as a
// missing id; update_role, delete_role and role_users call it first purely as this existence
// check.
json load_role(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(std::string(kRoleSelect) + " WHERE r.id = ? AND r.company_id = ?", id,
                           ctx.company_id());
  if (!st.step()) throw ApiError(404, "role-not-found");
  return role_json(st);
}

Response list_roles(Context& ctx) {
  auto st = ctx.db().query(
      std::string(kRoleSelect) + " WHERE r.company_id = ? ORDER BY r.name COLLATE NOCASE, r.id",
      ctx.company_id());
  json list = json::array();
  while (st.step()) list.push_back(role_json(st));
  return Response::json(list);
}

Response get_role(Context& ctx) {
  return Response::json(load_role(ctx, ctx.id_param("id", "role-not-found")));
}

// The validated body: description stays empty when absent or blank, and permissions stay empty
// unless a valid object was sent.
struct RoleInput {
  std::string name;
  std::optional<std::string> description;
  bool is_default = false;
  auth::Permissions permissions;
};

// Every problem is gathered in e and thrown once at the end, so a client sees all field errors in
// one answer; own_id is the role being edited, left out of the duplicate-name check, and a create
// passes nullopt, which binds 0 there.
RoleInput read_role(Context& ctx, std::optional<std::int64_t> own_id) {
  auto body = ctx.body();
  FieldErrors e;
  RoleInput in;
  in.name = http::trim(http::get_string(body, "name", e));
  auto description = http::get_optional_string(body, "description", e);
  if (description) {
    auto d = http::trim(*description);
    if (!d.empty()) in.description = d;
  }
  in.is_default = http::get_bool(body, "is_default", false, e);
  // Lengths count UTF-8 characters, not bytes, so a name of 100 accented letters is still
  // accepted.
  if (in.name.empty())
    e.add("name", "role-name-is-required");
  else if (http::utf8_length(in.name) > 100)
    e.add("name", "role-name-exceeds-maximum-length");
  if (in.description && http::utf8_length(*in.description) > 500) {
    e.add("description", "description-exceeds-maximum-length");
  }
  auto perms = body.find("permissions");
  // A missing or null permissions key is no error and leaves the role without permissions.
  if (perms != body.end() && !perms->is_null()) {
    if (!perms->is_object()) {
      e.add("permissions", "invalid-type");
    } else {
      // Each key must name a module known to auth::find_module and hold an array of that module's
      // actions; the first bad action stops that module's check, so {"orders": ["view", "fly"]}
      // adds a single permissions.orders unknown-action error.
      for (auto it = perms->begin(); it != perms->end(); ++it) {
        const auto* module = auth::find_module(it.key());
        std::string field = "permissions." + it.key();
        if (!module) {
          e.add(field, "unknown-module");
          continue;
        }
        if (!it.value().is_array()) {
          e.add(field, "invalid-type");
          continue;
        }
        for (const auto& a : it.value()) {
          if (!a.is_string() || std::find(module->actions.begin(), module->actions.end(),
                                          a.get<std::string>()) == module->actions.end()) {
            e.add(field, "unknown-action");
            break;
          }
        }
      }
      if (!e.has("permissions")) in.permissions = auth::parse_permissions(*perms);
    }
  }
  // The database check runs only for a name that passed the checks above and compares without case
  // within the company, so "Sales" clashes with an existing "sales".
  if (!in.name.empty() && !e.has("name")) {
    auto st = ctx.db().query(
        "SELECT id FROM roles WHERE company_id = ? AND name = ? COLLATE NOCASE AND id <> ?",
        ctx.company_id(), in.name, own_id.value_or(0));
    if (st.step()) e.add("name", "role-name-already-exists");
  }
  e.throw_if_any();
  return in;
}

Response create_role(Context& ctx) {
  auto in = read_role(ctx, std::nullopt);
  auto& db = ctx.db();
  auto now = db::now();
  // Both writes run inside tx, which is committed only after the insert and the read-back succeed;
  // a new default first clears is_default on every other role of the company.
  db::Transaction tx(db);
  if (in.is_default)
    db.exec("UPDATE roles SET is_default = 0 WHERE company_id = ?", ctx.company_id());
  db.exec(
      "INSERT INTO roles (company_id, name, description, is_default, permissions, created_at, "
      "updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), in.name, in.description, in.is_default,
      auth::permissions_json(in.permissions).dump(), now, now);
  auto id = db.last_insert_id();
  auto role = load_role(ctx, id);
  tx.commit();
  return Response::json(role, 201);
}

// The members holding a role; their live subscriptions are checked again
// once a change of the role commits.
std::vector<std::int64_t> role_holders(db::Connection& db, std::int64_t company_id,
                                       std::int64_t role_id) {
  std::vector<std::int64_t> ids;
  auto st = db.query("SELECT user_id FROM memberships WHERE company_id = ? AND role_id = ?",
                     company_id, role_id);
  while (st.step()) ids.push_back(st.i64(0));
  return ids;
}

void recheck_live(Context& ctx, const std::vector<std::int64_t>& user_ids) {
  for (auto uid : user_ids) live::recheck_subscriptions(ctx.app.hub, ctx.db(), uid);
}

// load_role runs before the body is read, so an unknown id answers 404 rather than validation
// errors; read_role gets the id so the role's own name does not count as a duplicate.
Response update_role(Context& ctx) {
  auto id = ctx.id_param("id", "role-not-found");
  load_role(ctx, id);
  auto in = read_role(ctx, id);
  auto& db = ctx.db();
  db::Transaction tx(db);
  // Other defaults are cleared but this role is excluded; sending is_default false for the current
  // default leaves the company with no default role.
  if (in.is_default)
    db.exec("UPDATE roles SET is_default = 0 WHERE company_id = ? AND id <> ?", ctx.company_id(),
            id);
  db.exec(
      "UPDATE roles SET name = ?, description = ?, is_default = ?, permissions = ?, updated_at = ?"
      " WHERE id = ? AND company_id = ?",
      in.name, in.description, in.is_default, auth::permissions_json(in.permissions).dump(),
      db::now(), id, ctx.company_id());
  auto role = load_role(ctx, id);
  // Holders are read inside the transaction and rechecked only after commit, so their
  // subscriptions are checked against the changed role.
  auto holders = role_holders(db, ctx.company_id(), id);
  tx.commit();
  recheck_live(ctx, holders);
  return Response::json(role);
}

// Optional target_role_id and user_ids move chosen holders to another role before the deletion,
// and every other holder ends with no role. Example: holders 4, 5 and 6 with user_ids [4, 9] and
// target 2 move user 4 to role 2, leave user 9 untouched because the update needs the deleted
// role, and clear the role of 5 and 6.
Response delete_role(Context& ctx) {
  auto id = ctx.id_param("id", "role-not-found");
  load_role(ctx, id);
  auto body = ctx.body();
  FieldErrors e;
  auto target = http::get_int(body, "target_role_id", e);
  std::vector<std::int64_t> user_ids;
  auto ids = body.find("user_ids");
  if (ids != body.end() && !ids->is_null()) {
    if (!ids->is_array()) {
      e.add("user_ids", "invalid-type");
    } else {
      for (const auto& v : *ids) {
        // A non-integer entry stops the scan with one invalid-type error, and throw_if_any then
        // ends the request.
        if (!v.is_number_integer()) {
          e.add("user_ids", "invalid-type");
          break;
        }
        user_ids.push_back(v.get<std::int64_t>());
      }
    }
  }
  e.throw_if_any();
  auto& db = ctx.db();
  db::Transaction tx(db);
  // Holders are read before the moves and the clearing, because afterwards no membership of the
  // company points at this role.
  auto holders = role_holders(db, ctx.company_id(), id);
  // The move happens only when both a target and at least one user id are given; either alone is
  // ignored and every holder loses the role.
  if (target && !user_ids.empty()) {
    // The target is checked only when a move will happen, and must be another role of the same
    // company.
    if (*target == id) throw ApiError::field("target_role_id", "target-role-is-the-deleted-role");
    auto st =
        db.query("SELECT 1 FROM roles WHERE id = ? AND company_id = ?", *target, ctx.company_id());
    if (!st.step()) throw ApiError::field("target_role_id", "role-not-found");
    for (auto uid : user_ids) {
      // Only people who hold the deleted role in this company move.
      db.exec(
          "UPDATE memberships SET role_id = ? WHERE company_id = ? AND user_id = ? AND role_id = ?",
          *target, ctx.company_id(), uid, id);
    }
  }
  db.exec("UPDATE memberships SET role_id = NULL WHERE company_id = ? AND role_id = ?",
          ctx.company_id(), id);
  // Invitations that named the role stay but no longer carry it.
  db.exec("UPDATE invitations SET role_id = NULL WHERE role_id = ?", id);
  db.exec("DELETE FROM roles WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  recheck_live(ctx, holders);
  return Response::json({{"message", "role-deleted"}});
}

// Built once; clients sort and filter by these keys, each mapped to a SQL expression, with
// last_name as the default sort and per_page capped at 100.
const http::ListSpec& role_users_spec() {
  static const http::ListSpec spec = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "u.id"},
                      {"first_name", "u.first_name COLLATE NOCASE"},
                      {"last_name", "u.last_name COLLATE NOCASE"},
                      {"email", "u.email"}};
    s.default_sort = "last_name";
    s.filters = {{"is_suspended", {"m.is_suspended", http::ListSpec::FilterType::boolean, {}}},
                 {"ids", {"u.id", http::ListSpec::FilterType::integer, {}}}};
    s.limit_param = "per_page";
    s.max_limit = 100;
    return s;
  }();
  return spec;
}

// The FROM and WHERE text and its bound values are shared by the count and the page query, so both
// see the same search and filters.
Response role_users(Context& ctx) {
  auto id = ctx.id_param("id", "role-not-found");
  load_role(ctx, id);
  auto q = http::parse_list_query(ctx.req, role_users_spec());
  std::string where =
      " FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.company_id = ? AND m.role_id = "
      "?";
  std::vector<db::Value> values = {db::Value::of(ctx.company_id()), db::Value::of(id)};
  auto search = http::trim(q.search);
  // The trimmed search, at most 100 characters, is matched as a LIKE pattern with backslash as
  // escape against the full name, the email and the login, so the same pattern is bound once for
  // each of the three placeholders.
  if (!search.empty()) {
    if (http::utf8_length(search) > 100)
      throw ApiError::field("search", "search-exceeds-maximum-length");
    where +=
        " AND (u.first_name || ' ' || u.last_name LIKE ? ESCAPE '\\' OR u.email LIKE ? ESCAPE '\\'"
        " OR u.login LIKE ? ESCAPE '\\')";
    auto like = http::like_pattern(search);
    for (int i = 0; i < 3; ++i) values.push_back(db::Value::of(like));
  }
  where += q.where;
  for (const auto& v : q.values) values.push_back(v);
  auto& db = ctx.db();
  std::int64_t total = 0;
  {
    // The count is taken before limit and offset are appended, because placeholders bind by
    // position and the count query has none for them.
    auto st = db.query_values("SELECT COUNT(*)" + where, values);
    if (st.step()) total = st.i64(0);
  }
  values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
  values.push_back(db::Value::of(q.offset()));
  auto st =
      db.query_values("SELECT u.id, u.first_name, u.last_name, u.email, u.login, m.is_suspended" +
                          where + " ORDER BY " + q.order_by + ", u.id LIMIT ? OFFSET ?",
                      values);
  json results = json::array();
  while (st.step()) {
    results.push_back({{"id", st.i64(0)},
                       {"first_name", st.text(1)},
                       {"last_name", st.text(2)},
                       {"email", st.is_null(3) ? json(nullptr) : json(st.text(3))},
                       {"login", st.is_null(4) ? json(nullptr) : json(st.text(4))},
                       {"is_suspended", st.boolean(5)}});
  }
  return Response::json(http::paged(std::move(results), total, q));
}

// role_id must be present in the body; when it holds no value the membership's role is set empty
// and role answers null, otherwise the role must belong to the company. A suspended membership is
// still found and updated.
Response set_employee_role(Context& ctx) {
  auto user_id = ctx.id_param("id", "employee-not-found");
  auto body = ctx.body();
  FieldErrors e;
  if (!body.contains("role_id")) e.add("role_id", "role-id-is-required");
  auto role_id = http::get_int(body, "role_id", e);
  e.throw_if_any();
  auto& db = ctx.db();
  db::Transaction tx(db);
  {
    auto st = db.query("SELECT 1 FROM memberships WHERE company_id = ? AND user_id = ?",
                       ctx.company_id(), user_id);
    if (!st.step()) throw ApiError(404, "employee-not-found");
  }
  json role = nullptr;
  if (role_id) {
    auto st = db.query("SELECT name FROM roles WHERE id = ? AND company_id = ?", *role_id,
                       ctx.company_id());
    if (!st.step()) throw ApiError::field("role_id", "role-not-found");
    role = {{"id", *role_id}, {"name", st.text(0)}};
  }
  db.exec("UPDATE memberships SET role_id = ? WHERE company_id = ? AND user_id = ?", role_id,
          ctx.company_id(), user_id);
  tx.commit();
  recheck_live(ctx, {user_id});
  return Response::json({{"id", user_id}, {"role", role}});
}

// Suspends or restores a member's access to the company. Not for the owner nor
// oneself. A suspended member's live subscriptions of the company end at once.
Response set_member_access(Context& ctx) {
  auto user_id = ctx.id_param("id", "member-not-found");
  auto body = ctx.body();
  FieldErrors e;
  auto it = body.find("is_suspended");
  if (it == body.end() || it->is_null()) e.add("is_suspended", "is-suspended-is-required");
  bool suspended = http::get_bool(body, "is_suspended", false, e);
  e.throw_if_any();
  auto& db = ctx.db();
  db::Transaction tx(db);
  {
    auto st = db.query("SELECT is_owner FROM memberships WHERE company_id = ? AND user_id = ?",
                       ctx.company_id(), user_id);
    if (!st.step()) throw ApiError(404, "member-not-found");
    if (st.boolean(0)) throw ApiError(422, "cannot-suspend-the-owner");
  }
  if (user_id == ctx.user_id()) throw ApiError(422, "cannot-suspend-yourself");
  db.exec("UPDATE memberships SET is_suspended = ? WHERE company_id = ? AND user_id = ?", suspended,
          ctx.company_id(), user_id);
  tx.commit();
  recheck_live(ctx, {user_id});
  return Response::json({{"id", user_id}, {"is_suspended", suspended}});
}

// ---- Search

Response search(Context& ctx) {
  std::string q = http::trim(http::search_param(ctx.req, "q", 1000));
  int limit = 5;
  if (ctx.req.has_query("limit")) {
    const auto& l = ctx.req.query_param("limit");
    if (l.empty() || l.size() > 3 || l.find_first_not_of("0123456789") != std::string::npos) {
      throw ApiError::field("limit", "invalid-limit");
    }
    limit = std::clamp(std::stoi(l), 1, 20);
  }
  if (http::utf8_length(q) > 100) throw ApiError::field("q", "query-exceeds-maximum-length");
  json categories = json::object();
  std::int64_t total = 0;
  // A query under two characters runs no category and answers total_count 0 with empty categories.
  if (http::utf8_length(q) >= 2) {
    auto like = http::like_pattern(q);
    // A category with a permission module is skipped when the caller lacks that action, and an
    // empty module means no check; categories reporting count 0 are left out, and total_count sums
    // the counts of the rest.
    for (const auto& cat : ctx.app.search_categories) {
      if (!cat.permission.module.empty() &&
          !auth::has_permission(*ctx.company, cat.permission.module, cat.permission.action)) {
        continue;
      }
      std::int64_t count = 0;
      json items = cat.run(ctx, like, limit, count);
      if (count == 0) continue;
      total += count;
      categories[cat.key] = {
          {"label", cat.label}, {"icon", cat.icon}, {"total_count", count}, {"items", items}};
    }
  }
  return Response::json({{"query", q}, {"total_count", total}, {"categories", categories}});
}

// The company list needs only sign-in and my-permissions only membership; the role routes take the
// roles permission matching their action, and member access takes the employees delete permission.
void install(App& app) {
  auto& r = app.router;
  r.get("companies", guard::signed_in(), list_companies);
  r.get("companies/my-permissions", guard::member(), my_permissions);
  r.get("companies/roles/modules", guard::company("roles", "view"), role_modules);
  r.get("companies/roles", guard::company("roles", "view"), list_roles);
  r.get("companies/roles/{id}", guard::company("roles", "view"), get_role);
  r.get("companies/roles/{id}/users", guard::company("roles", "view"), role_users);
  r.post("companies/roles", guard::company("roles", "create"), create_role);
  r.put("companies/roles/{id}", guard::company("roles", "edit"), update_role);
  r.del("companies/roles/{id}", guard::company("roles", "delete"), delete_role);
  r.put("companies/employees/{id}/role", guard::company("roles", "edit"), set_employee_role);
  r.patch("companies/members/{id}/access", guard::company("employees", "delete"),
          set_member_access);
  r.get("companies/search", guard::company("global_search", "view"), search);
}

const ModuleRegistration registration{Module{.name = "companies", .order = 10, .install = install}};

}  // namespace
}  // namespace kelvane::companies
