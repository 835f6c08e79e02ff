/*
 * Reads and writes a company's stage catalogue (stage_definitions), its stage groups
 * (stage_presets) and the stages placed in groups (preset_stages), and turns their rows into JSON.
 * The row helpers in the anonymous namespace read columns by position, so each SELECT must list
 * its columns in exactly the order its helper reads them. The insert helpers append at the end of
 * the current sort order and then set the single default flag with a separate UPDATE.
 * ensure_default_preset chains insert_preset, definition_by_name, insert_definition and
 * add_preset_stage to build a starter flow for a company that has no group.
 */
#include "stage_store.hpp"

#include "core/http/list_query.hpp"
#include "stage_kinds.hpp"

namespace kelvane::stages {
namespace {

// An absent optional becomes JSON null rather than an empty string, so the API can tell a missing
// description or label from an empty one.
json text_or_null(const std::optional<std::string>& s) {
  return s ? json(*s) : json(nullptr);
}

// parse is called with exceptions off, so malformed stored text yields a discarded value instead
// of throwing; that value is replaced by an empty object, and either result then goes through
// normalise_settings for the stage kind.
json parse_settings(const std::string& kind, const std::string& stored) {
  auto parsed = json::parse(stored, nullptr, false);
  return normalise_settings(kind, parsed.is_discarded() ? json::object() : parsed);
}

// This column order is the positional contract for definition_row: index 0 is id and index 9 is
// sort_order, so any change here must be matched by the st.i64, st.text and st.boolean indices
// there.
constexpr const char* kDefinitionColumns =
    "id, name, description, color, kind, settings, is_final, is_cancelled, is_archived, "
    "sort_order";

// Builds one definition from the current row of st, then runs two extra queries for it: the group
// placements that use it, ordered case-insensitively by group name, and the count of open orders
// at any group stage built on it. Listing n definitions therefore costs 2n extra queries.
json definition_row(db::Connection& conn, std::int64_t company_id, db::Stmt& st) {
  const auto id = st.i64(0);
  json d = {{"id", id},
            {"name", st.text(1)},
            {"description", text_or_null(st.opt_text(2))},
            {"color", st.text(3)},
            {"kind", st.text(4)},
            {"settings", parse_settings(st.text(4), st.text(5))},
            {"is_final", st.boolean(6)},
            {"is_cancelled", st.boolean(7)},
            {"is_archived", st.boolean(8)},
            {"sort_order", st.i64(9)}};
  // Each entry is one placement: id is the group, stage_id is the preset_stages row, and label is
  // the group's own label or null.
  json presets = json::array();
  auto ps = conn.query(
      "SELECT p.id, s.id, p.name, s.label, p.color FROM preset_stages s"
      " JOIN stage_presets p ON p.id = s.preset_id"
      " WHERE s.definition_id = ? AND s.company_id = ? ORDER BY p.name COLLATE NOCASE, p.id",
      id, company_id);
  while (ps.step())
    presets.push_back({{"id", ps.i64(0)},
                       {"stage_id", ps.i64(1)},
                       {"name", ps.text(2)},
                       {"label", text_or_null(ps.opt_text(3))},
                       {"color", ps.text(4)}});
  // This counts placements, not distinct groups, and it must run before the move on the next line,
  // because presets no longer holds the list after it.
  d["stages_count"] = presets.size();
  d["presets"] = std::move(presets);
  // The subquery gathers every group stage built on this definition, in any group, and the
  // appended status filter keeps only open orders.
  auto oc = conn.query(std::string("SELECT COUNT(*) FROM orders WHERE current_stage_id IN"
                                   " (SELECT id FROM preset_stages WHERE definition_id = ?) AND ") +
                           kOpenOrderSql,
                       id);
  // COUNT(*) always returns exactly one row, so the result of step is not checked.
  oc.step();
  d["orders_count"] = oc.i64(0);
  return d;
}

// Reads the 13 columns of preset_stage_list's SELECT in order: column 2 is the displayed name
// (label, else catalogue name), column 3 is the catalogue name returned as canonical_name, and
// column 4 is the raw label, which may be null.
json stage_row(db::Stmt& st) {
  return {{"id", st.i64(0)},
          {"definition_id", st.i64(1)},
          {"name", st.text(2)},
          {"canonical_name", st.text(3)},
          {"label", text_or_null(st.opt_text(4))},
          {"color", st.text(5)},
          {"kind", st.text(6)},
          {"settings", parse_settings(st.text(6), st.text(7))},
          {"is_default", st.boolean(8)},
          {"is_final", st.boolean(9)},
          {"is_cancelled", st.boolean(10)},
          {"sort_order", st.i64(11)},
          {"orders_count", st.i64(12)}};
}

}  // namespace

// Stages come back ordered by sort_order, with ties broken by id, and each carries the count of
// open orders currently at it. An unknown preset id gives an empty array.
json preset_stage_list(db::Connection& conn, std::int64_t preset_id) {
  json out = json::array();
  auto st = conn.query(
      std::string(
          "SELECT s.id, s.definition_id, coalesce(s.label, d.name), d.name, s.label, d.color,"
          " d.kind, d.settings, s.is_default, d.is_final, d.is_cancelled, s.sort_order,"
          " (SELECT COUNT(*) FROM orders o WHERE o.current_stage_id = s.id AND o.") +
          kOpenOrderSql +
          ") FROM preset_stages s JOIN stage_definitions d ON d.id = s.definition_id"
          " WHERE s.preset_id = ? ORDER BY s.sort_order, s.id",
      preset_id);
  while (st.step()) out.push_back(stage_row(st));
  return out;
}

// A missing group yields JSON null rather than an error, so callers can embed the result directly.
json preset_summary(db::Connection& conn, std::int64_t preset_id) {
  auto st = conn.query("SELECT id, name, color FROM stage_presets WHERE id = ?", preset_id);
  if (!st.step()) return nullptr;
  return {{"id", st.i64(0)}, {"name", st.text(1)}, {"color", st.text(2)}};
}

// The id and the company are matched together, so an id from another company gets the same 404 as
// an id that does not exist.
json definition_json(db::Connection& conn, std::int64_t company_id, std::int64_t id) {
  auto st = conn.query(std::string("SELECT ") + kDefinitionColumns +
                           " FROM stage_definitions WHERE id = ? AND company_id = ?",
                       id, company_id);
  if (!st.step()) throw http::ApiError::not_found("stage-definition-not-found");
  return definition_row(conn, company_id, st);
}

// The SQL text and the bound values grow in step: every added placeholder pushes exactly one
// Value, which keeps the two aligned.
json definition_list(db::Connection& conn, std::int64_t company_id, bool include_archived,
                     const std::string& search) {
  std::string sql =
      std::string("SELECT ") + kDefinitionColumns + " FROM stage_definitions WHERE company_id = ?";
  std::vector<db::Value> values{db::Value::of(company_id)};
  if (!include_archived) sql += " AND is_archived = 0";
  if (!search.empty()) {
    // The ESCAPE clause makes backslash the escape character for the pattern that like_pattern
    // builds from the search text.
    sql += " AND name LIKE ? ESCAPE '\\'";
    values.push_back(db::Value::of(http::like_pattern(search)));
  }
  sql += " ORDER BY sort_order, id";
  json out = json::array();
  auto st = conn.query_values(sql, values);
  while (st.step()) out.push_back(definition_row(conn, company_id, st));
  return out;
}

// Exact name match within the company, ignoring case. ensure_default_preset uses it to reuse an
// existing catalogue entry instead of creating a second one.
std::optional<std::int64_t> definition_by_name(db::Connection& conn, std::int64_t company_id,
                                               const std::string& name) {
  auto st = conn.query(
      "SELECT id FROM stage_definitions WHERE company_id = ? AND name = ? COLLATE NOCASE",
      company_id, name);
  if (st.step()) return st.i64(0);
  return std::nullopt;
}

std::int64_t insert_definition(db::Connection& conn, std::int64_t company_id,
                               const DefinitionInput& in) {
  // A new definition goes to the end of the order: MAX+1, or 0 when the company has no definitions
  // yet, because MAX over no rows is NULL and coalesce turns it into 0. With sort orders 0, 1 and
  // 4, the new one gets 5.
  auto next = conn.query(
      "SELECT coalesce(MAX(sort_order) + 1, 0) FROM stage_definitions WHERE company_id = ?",
      company_id);
  next.step();
  const auto now = db::now();
  // Settings are normalised for the kind and stored as JSON text. is_archived is not in the column
  // list, so it takes the column default.
  conn.exec(
      "INSERT INTO stage_definitions (company_id, name, description, color, kind, settings,"
      " is_final, is_cancelled, sort_order, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company_id, in.name, in.description, in.color, in.kind,
      normalise_settings(in.kind, in.settings).dump(), in.is_final, in.is_cancelled, next.i64(0),
      now, now);
  // This must be read straight after the INSERT, before any other insert on this connection
  // replaces the value.
  return conn.last_insert_id();
}

// Returns the group detail with its open-order count and its full stage list. A group that is
// missing or belongs to another company gets a 404 before the stage list is fetched.
json preset_json(db::Connection& conn, std::int64_t company_id, std::int64_t id) {
  auto st = conn.query(
      std::string("SELECT id, name, description, color, is_default, auto_advance,"
                  " (SELECT COUNT(*) FROM orders o WHERE o.stage_preset_id = p.id AND o.") +
          kOpenOrderSql + ") FROM stage_presets p WHERE id = ? AND company_id = ?",
      id, company_id);
  if (!st.step()) throw http::ApiError::not_found("preset-not-found");
  return {{"id", st.i64(0)},
          {"name", st.text(1)},
          {"description", text_or_null(st.opt_text(2))},
          {"color", st.text(3)},
          {"is_default", st.boolean(4)},
          {"auto_advance", st.boolean(5)},
          {"orders_count", st.i64(6)},
          {"stages", preset_stage_list(conn, id)}};
}

// All ids are collected before preset_json is called, so the outer statement is fully stepped
// before any nested query runs. The default group comes first, then the others by name ignoring
// case, and each group costs two further queries.
json preset_list(db::Connection& conn, std::int64_t company_id) {
  json out = json::array();
  std::vector<std::int64_t> ids;
  auto st = conn.query(
      "SELECT id FROM stage_presets WHERE company_id = ? ORDER BY is_default DESC, name COLLATE "
      "NOCASE, id",
      company_id);
  while (st.step()) ids.push_back(st.i64(0));
  for (auto id : ids) out.push_back(preset_json(conn, company_id, id));
  return out;
}

// The row is always inserted with is_default 0. The flag is then set only through
// make_default_preset, which also clears it on every other group of the company.
std::int64_t insert_preset(db::Connection& conn, std::int64_t company_id, const std::string& name,
                           const std::optional<std::string>& description, const std::string& color,
                           bool is_default, bool auto_advance) {
  const auto now = db::now();
  conn.exec(
      "INSERT INTO stage_presets (company_id, name, description, color, is_default, auto_advance,"
      " created_at, updated_at) VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
      company_id, name, description, color, auto_advance, now, now);
  const auto id = conn.last_insert_id();
  // Counting after the insert is correct, because the new row still has is_default 0 and is not
  // counted.
  auto any = conn.query(
      "SELECT COUNT(*) FROM stage_presets WHERE company_id = ? AND is_default = 1", company_id);
  any.step();
  // The first group of a company is its default whatever was asked.
  if (is_default || any.i64(0) == 0) make_default_preset(conn, company_id, id);
  return id;
}

// The expression (id = ?) evaluates to 1 for the chosen group and 0 for every other group of the
// company, so one UPDATE both sets the flag and clears it elsewhere. A preset_id outside the
// company clears the flag on all of the company's groups.
void make_default_preset(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id) {
  conn.exec("UPDATE stage_presets SET is_default = (id = ?) WHERE company_id = ?", preset_id,
            company_id);
}

std::int64_t add_preset_stage(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id,
                              std::int64_t definition_id, const std::optional<std::string>& label,
                              bool is_default) {
  // The next sort position and the current stage count come from one query, read before the
  // insert.
  auto next = conn.query(
      "SELECT coalesce(MAX(sort_order) + 1, 0), COUNT(*) FROM preset_stages WHERE preset_id = ?",
      preset_id);
  next.step();
  // first is decided before the insert, so the first stage added to an empty group becomes its
  // starting stage even when is_default is false.
  const bool first = next.i64(1) == 0;
  conn.exec(
      "INSERT INTO preset_stages (company_id, preset_id, definition_id, label, is_default,"
      " sort_order) VALUES (?, ?, ?, ?, 0, ?)",
      company_id, preset_id, definition_id, label, next.i64(0));
  const auto id = conn.last_insert_id();
  if (is_default || first) set_starting_stage(conn, preset_id, id);
  return id;
}

// Uses the same single-flag UPDATE as make_default_preset, limited to one group: the chosen stage
// gets 1 and every other stage gets 0.
void set_starting_stage(db::Connection& conn, std::int64_t preset_id, std::int64_t stage_id) {
  conn.exec("UPDATE preset_stages SET is_default = (id = ?) WHERE preset_id = ?", stage_id,
            preset_id);
}

// Counts every order at the stage whatever its status, unlike the open-order counts elsewhere in
// this file.
std::int64_t count_orders_at_stage(db::Connection& conn, std::int64_t stage_id) {
  auto st = conn.query("SELECT COUNT(*) FROM orders WHERE current_stage_id = ?", stage_id);
  st.step();
  return st.i64(0);
}

std::vector<std::int64_t> move_orders(db::Connection& conn, std::int64_t company_id,
                                      std::int64_t from_stage, std::optional<std::int64_t> to_stage,
                                      std::int64_t to_preset, std::int64_t user_id) {
  // The ids are all collected before any update, because the updates change current_stage_id, the
  // column this query filters on.
  std::vector<std::int64_t> ids;
  auto st = conn.query("SELECT id FROM orders WHERE current_stage_id = ? AND company_id = ?",
                       from_stage, company_id);
  while (st.step()) ids.push_back(st.i64(0));
  // An empty from-stage writes no history and makes no name lookups.
  if (ids.empty()) return ids;
  std::string from_name, to_name;
  // Gives the display name of a group stage (label first, then catalogue name), or an empty string
  // for an unknown id.
  auto name_of = [&](std::int64_t id) {
    auto n = conn.query(
        "SELECT coalesce(s.label, d.name) FROM preset_stages s JOIN stage_definitions d"
        " ON d.id = s.definition_id WHERE s.id = ?",
        id);
    return n.step() ? n.text(0) : std::string();
  };
  // Both names are looked up once, before the loop, and copied into every history row, so the
  // history keeps the names as they were at the time of the move.
  from_name = name_of(from_stage);
  if (to_stage) to_name = name_of(*to_stage);
  const auto now = db::now();
  for (auto order_id : ids) {
    // An empty to_stage binds NULL, which leaves the orders without a current stage while still
    // assigning them to to_preset.
    conn.exec(
        "UPDATE orders SET current_stage_id = ?, stage_preset_id = ?, stage_entered_at = ?,"
        " updated_at = ? WHERE id = ?",
        to_stage, to_preset, now, now, order_id);
    // With no target stage, both to_stage_id and to_stage_name are NULL. A user_id of 0 or less is
    // recorded as a NULL changed_by.
    conn.exec(
        "INSERT INTO order_stage_history (company_id, order_id, from_stage_id, from_stage_name,"
        " to_stage_id, to_stage_name, changed_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        company_id, order_id, from_stage, from_name, to_stage,
        to_stage ? std::optional<std::string>(to_name) : std::nullopt,
        user_id > 0 ? std::optional<std::int64_t>(user_id) : std::nullopt, now);
  }
  return ids;
}

// ---- Functions offered to the orders module

bool preset_exists(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id) {
  // Only whether a row exists matters here; the selected constant is never read.
  auto st = conn.query("SELECT 1 FROM stage_presets WHERE id = ? AND company_id = ?", preset_id,
                       company_id);
  return st.step();
}

std::optional<std::int64_t> starting_stage(db::Connection& conn, std::int64_t preset_id) {
  // If no stage is marked as starting and two stages share a sort_order, the lower id wins. An
  // empty group gives nullopt.
  auto st = conn.query(
      "SELECT id FROM preset_stages WHERE preset_id = ? ORDER BY is_default DESC, sort_order, id"
      " LIMIT 1",
      preset_id);
  if (st.step()) return st.i64(0);
  return std::nullopt;
}

std::optional<StageRef> find_stage(db::Connection& conn, std::int64_t company_id,
                                   std::int64_t stage_id) {
  auto st = conn.query(
      "SELECT s.id, s.preset_id, coalesce(s.label, d.name), d.is_final, d.is_cancelled"
      " FROM preset_stages s JOIN stage_definitions d ON d.id = s.definition_id"
      " WHERE s.id = ? AND s.company_id = ?",
      stage_id, company_id);
  // A stage of another company is treated exactly like a missing one.
  if (!st.step()) return std::nullopt;
  return StageRef{st.i64(0), st.i64(1), st.text(2), st.boolean(3), st.boolean(4)};
}

std::int64_t ensure_default_preset(db::Connection& conn, std::int64_t company_id) {
  {
    auto st = conn.query(
        "SELECT id FROM stage_presets WHERE company_id = ? ORDER BY is_default DESC, id LIMIT 1",
        company_id);
    // Any existing group is returned, even one not flagged as default; the flag only makes a
    // default group sort first.
    if (st.step()) return st.i64(0);
  }
  // The new group is requested as default with auto_advance on, and it also becomes default
  // because it is the company's first group.
  const auto preset =
      insert_preset(conn, company_id, "Standardowy", std::nullopt, "#3B82F6", true, true);
  struct Seed {
    const char* name;
    const char* color;
    bool is_final, is_cancelled;
  };
  // The seeds are added in the listed order, so the first one becomes the group's starting stage
  // through add_preset_stage. Exactly one seed is final and exactly one is cancelled.
  for (const Seed& s :
       {Seed{"Przyjęte", "#3B82F6", false, false}, Seed{"W realizacji", "#F59E0B", false, false},
        Seed{"Gotowe do odbioru", "#8B5CF6", false, false}, Seed{"Wydane", "#10B981", true, false},
        Seed{"Anulowane", "#EF4444", false, true}}) {
    // A catalogue entry whose name matches in any case is reused, so an existing definition is
    // placed in the new group instead of being duplicated.
    auto def = definition_by_name(conn, company_id, s.name);
    if (!def) {
      DefinitionInput in;
      in.name = s.name;
      in.color = s.color;
      in.is_final = s.is_final;
      in.is_cancelled = s.is_cancelled;
      def = insert_definition(conn, company_id, in);
    }
    add_preset_stage(conn, company_id, preset, *def, std::nullopt, false);
  }
  return preset;
}

}  // namespace kelvane::stages
