// Stage groups and the stages placed in them.
#include <set>

#include "routes.hpp"
#include "stage_kinds.hpp"

namespace kelvane::stages {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// Validated body of a group create or update. description stays unset when it is blank after
// trimming.
struct PresetInput {
  std::string name;
  std::optional<std::string> description;
  std::string color;
  bool is_default = false;
  bool auto_advance = true;
};

// Collects every problem into `e` instead of stopping at the first one. A blank color becomes grey
// "#6B7280" before it is checked, so only a non-empty color can fail. Length limits count UTF-8
// characters, not bytes.
PresetInput read_preset(const json& body, FieldErrors& e) {
  PresetInput in;
  in.name = http::trim(http::get_string(body, "name", e));
  if (auto d = http::get_optional_string(body, "description", e)) {
    auto t = http::trim(*d);
    if (!t.empty()) in.description = t;
  }
  auto color = http::trim(http::get_string(body, "color", e));
  in.color = color.empty() ? "#6B7280" : color;
  in.is_default = http::get_bool(body, "is_default", false, e);
  in.auto_advance = http::get_bool(body, "auto_advance", true, e);
  // A name that get_string already flagged, for example for its type, isn't flagged a second time.
  if (!e.has("name")) {
    if (in.name.empty())
      e.add("name", "preset-name-is-required");
    else if (http::utf8_length(in.name) > 255)
      e.add("name", "preset-name-exceeds-maximum-length");
  }
  if (in.description && http::utf8_length(*in.description) > 2000)
    e.add("description", "preset-description-exceeds-maximum-length");
  if (!is_valid_color(in.color)) e.add("color", "stage-definition-color-is-invalid");
  return in;
}

// Resolves {presetId} and returns 404 unless preset_exists finds the group for the caller's
// company. Later statements that use the id alone rely on this check.
std::int64_t preset_id(Context& ctx) {
  const auto id = ctx.id_param("presetId", "preset-not-found");
  if (!preset_exists(ctx.db(), ctx.company_id(), id))
    throw ApiError::field("preset", "preset-not-found", 404);
  return id;
}

// Builds the group's placements from the existing catalogue ids first, in request order, then from
// the new names. For example, ids [4,7] with new_stages ["Cięcie"] give placements 4, 7, then
// Cięcie's definition, found by name or created.
Response create(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  auto in = read_preset(body, e);
  std::vector<std::int64_t> definition_ids;
  // A null or absent list means none. A non-array, or a non-integer element, is an `invalid-type`
  // error under `stages`.
  if (body.contains("stage_definition_ids") && !body["stage_definition_ids"].is_null()) {
    if (!body["stage_definition_ids"].is_array())
      e.add("stages", "invalid-type");
    else
      for (const auto& v : body["stage_definition_ids"]) {
        if (v.is_number_integer())
          definition_ids.push_back(v.get<std::int64_t>());
        else
          e.add("stages", "invalid-type");
      }
  }
  std::vector<std::string> new_names;
  if (body.contains("new_stages") && !body["new_stages"].is_null()) {
    if (!body["new_stages"].is_array())
      e.add("stages", "invalid-type");
    else
      for (const auto& v : body["new_stages"]) {
        // Blank names are skipped without an error. Non-strings are errors.
        auto name = v.is_string() ? http::trim(v.get<std::string>()) : std::string();
        if (!v.is_string())
          e.add("stages", "invalid-type");
        else if (name.empty())
          continue;
        else if (http::utf8_length(name) > 255)
          e.add("stages", "stage-name-exceeds-maximum-length");
        else
          new_names.push_back(name);
      }
  }
  // All input errors are reported together, before any database work.
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  std::vector<std::int64_t> ordered;
  for (auto id : definition_ids) {
    // Each id must belong to the caller's company, and the first one that doesn't throws.
    auto st = conn.query("SELECT 1 FROM stage_definitions WHERE id = ? AND company_id = ?", id,
                         ctx.company_id());
    if (!st.step()) throw ApiError::field("stages", "stage-definition-not-found");
    ordered.push_back(id);
  }
  for (const auto& name : new_names) {
    // A new name that matches an existing definition reuses that definition instead of creating a
    // duplicate.
    auto id = definition_by_name(conn, ctx.company_id(), name);
    if (!id) {
      DefinitionInput d;
      d.name = name;
      id = insert_definition(conn, ctx.company_id(), d);
    }
    ordered.push_back(*id);
  }
  // Duplicates are checked after names are resolved. Ids [4,4] fail here, and so do id 4 plus a
  // new name that resolves to 4.
  if (std::set<std::int64_t>(ordered.begin(), ordered.end()).size() != ordered.size())
    throw ApiError::field("stages", "duplicate-stage-in-preset");
  const auto id = insert_preset(conn, ctx.company_id(), in.name, in.description, in.color,
                                in.is_default, in.auto_advance);
  // Placements are added in `ordered` order, with no label and no starting flag.
  for (auto def : ordered) add_preset_stage(conn, ctx.company_id(), id, def, std::nullopt, false);
  tx.commit();
  // Published after commit, so listeners see the committed group.
  publish_flow_change(ctx, "preset.updated");
  return Response::json(preset_json(conn, ctx.company_id(), id), 201);
}

// Updates the group's fields. is_default can be raised here but never lowered directly.
Response update(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  auto in = read_preset(body, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = preset_id(ctx);
  // Read after preset_id has confirmed that the group exists for this company.
  const bool was_default = preset_json(conn, ctx.company_id(), id)["is_default"].get<bool>();
  // Only an explicit false on the default group fails. If is_default is left out, in.is_default is
  // false, the request passes, and the flag stays untouched because this UPDATE doesn't write it.
  if (was_default && body.contains("is_default") && !in.is_default)
    throw ApiError::field("is_default", "default-preset-must-exist");
  conn.exec(
      "UPDATE stage_presets SET name = ?, description = ?, color = ?, auto_advance = ?,"
      " updated_at = ? WHERE id = ?",
      in.name, in.description, in.color, in.auto_advance, db::now(), id);
  if (in.is_default) make_default_preset(conn, ctx.company_id(), id);
  tx.commit();
  publish_flow_change(ctx, "preset.updated");
  return Response::json(preset_json(conn, ctx.company_id(), id));
}

// Copies a group under a new name, with its description, color, auto_advance and every placement,
// including labels and starting flags. The copy is never default.
Response duplicate(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  auto name = http::trim(http::get_string(body, "name", e));
  if (!e.has("name") && name.empty()) e.add("name", "preset-name-is-required");
  if (http::utf8_length(name) > 255) e.add("name", "preset-name-exceeds-maximum-length");
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto source = preset_id(ctx);
  auto src = preset_json(conn, ctx.company_id(), source);
  const auto description = src["description"].is_string()
                               ? std::optional(src["description"].get<std::string>())
                               : std::nullopt;
  const auto id =
      insert_preset(conn, ctx.company_id(), name, description, src["color"].get<std::string>(),
                    false, src["auto_advance"].get<bool>());
  // Placements are copied in the order preset_json lists them.
  for (const auto& s : src["stages"]) {
    auto label =
        s["label"].is_string() ? std::optional(s["label"].get<std::string>()) : std::nullopt;
    add_preset_stage(conn, ctx.company_id(), id, s["definition_id"].get<std::int64_t>(), label,
                     s["is_default"].get<bool>());
  }
  tx.commit();
  publish_flow_change(ctx, "preset.updated");
  return Response::json(preset_json(conn, ctx.company_id(), id), 201);
}

// Reads an optional positive id from the query string, and returns nullopt when the value is
// absent or empty. "12" gives 12. "12a", "0", "-3" and a number too large for stoll all throw
// `invalid-type` under that parameter name.
std::optional<std::int64_t> query_id(Context& ctx, const char* name) {
  const auto& v = ctx.req.query_param(name);
  if (v.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const auto id = std::stoll(v, &used);
    if (used == v.size() && id > 0) return id;
  } catch (const std::exception&) {
  }
  throw ApiError::field(name, "invalid-type");
}

// Orders of a removed group keep their place where the target group has the same catalogue
// stage, else start over at the target's starting stage.
Response remove(Context& ctx) {
  // Parsed before the transaction, so a malformed value fails before any lookup.
  const auto target = query_id(ctx, "move_to_preset_id");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto id = preset_id(ctx);
  // The default group can't be removed, even when a target is given.
  if (preset_json(conn, ctx.company_id(), id)["is_default"].get<bool>())
    throw ApiError::field("preset", "default-preset-cannot-be-deleted");
  // Orders assigned to the group. With no target, any such order blocks the removal.
  auto count = conn.query("SELECT COUNT(*) FROM orders WHERE stage_preset_id = ?", id);
  count.step();
  const auto orders = count.i64(0);
  if (target) {
    if (*target == id) throw ApiError::field("move_to_preset_id", "target-preset-equals-source");
    if (!preset_exists(conn, ctx.company_id(), *target))
      throw ApiError::field("move_to_preset_id", "target-preset-not-found");
  } else if (orders > 0) {
    throw ApiError::field("preset", "preset-has-orders-assigned");
  }
  if (target) {
    // Pairs of placement id and catalogue definition id, so orders can be matched by catalogue
    // stage.
    std::vector<std::pair<std::int64_t, std::int64_t>> stages;  // stage, definition
    auto st = conn.query("SELECT id, definition_id FROM preset_stages WHERE preset_id = ?", id);
    while (st.step()) stages.emplace_back(st.i64(0), st.i64(1));
    // The fallback placement in the target group. It may be empty, and then unmatched orders are
    // moved with no stage.
    const auto start = starting_stage(conn, *target);
    for (const auto& [stage, definition] : stages) {
      auto same =
          conn.query("SELECT id FROM preset_stages WHERE preset_id = ? AND definition_id = ?",
                     *target, definition);
      // An order at the source's "Montaż" moves to the target's own "Montaż" placement. An order
      // at "Hartowanie", which the target lacks, goes to `start`.
      const auto to = same.step() ? std::optional(same.i64(0)) : start;
      move_orders(conn, ctx.company_id(), stage, to, *target, ctx.user_id());
    }
    // Orders of the group without a stage.
    conn.exec(
        "UPDATE orders SET stage_preset_id = ?, current_stage_id = coalesce(current_stage_id, ?)"
        " WHERE stage_preset_id = ?",
        *target, start, id);
  }
  // History rows stay but lose their link to placements that disappear with the group.
  conn.exec(
      "UPDATE order_stage_history SET from_stage_id = NULL WHERE from_stage_id IN"
      " (SELECT id FROM preset_stages WHERE preset_id = ?)",
      id);
  conn.exec(
      "UPDATE order_stage_history SET to_stage_id = NULL WHERE to_stage_id IN"
      " (SELECT id FROM preset_stages WHERE preset_id = ?)",
      id);
  // The delete cascades to the group's preset_stages rows, which is why the history links above
  // are cleared first.
  conn.exec("DELETE FROM stage_presets WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  // The action is order.moved whenever the group had orders, because those orders were moved to
  // the target.
  publish_flow_change(ctx, orders > 0 ? "order.moved" : "preset.updated");
  return Response::empty(204);
}

// ---- Stages of a group

struct StageInput {
  // Set only after read_stage has confirmed or created the definition. create_stage dereferences
  // it.
  std::optional<std::int64_t> definition_id;
  std::optional<std::string> label;
  bool is_default = false;
};

// Errors the group-stages screen shows go under `stage`.
StageInput read_stage(Context& ctx, const json& body, bool creating) {
  // On update, only label and is_default are read. On create, the stage comes from definition_id
  // if one is given. Otherwise it comes from name, which reuses a same-named definition or creates
  // one from the submitted color, kind, flags and settings.
  FieldErrors e;
  StageInput in;
  if (auto label = http::get_optional_string(body, "label", e)) {
    auto t = http::trim(*label);
    if (!t.empty()) in.label = t;
  }
  in.is_default = http::get_bool(body, "is_default", false, e);
  if (in.label && http::utf8_length(*in.label) > 255)
    e.add("stage", "stage-label-exceeds-maximum-length");
  // Update returns here, so name, color, kind or definition_id in an update body are ignored.
  if (!creating) {
    e.throw_if_any();
    return in;
  }
  auto definition = http::get_int(body, "definition_id", e);
  auto name = http::trim(http::get_string(body, "name", e));
  DefinitionInput d;
  d.name = name;
  auto color = http::trim(http::get_string(body, "color", e));
  // A blank color defaults to "#3B82F6", the same value as the schema default.
  d.color = color.empty() ? "#3B82F6" : color;
  d.is_final = http::get_bool(body, "is_final", false, e);
  d.is_cancelled = http::get_bool(body, "is_cancelled", false, e);
  // Kind and settings are normalised, never rejected: an unknown kind becomes generic.
  d.kind = normalise_kind(body.contains("kind") ? body["kind"] : json(nullptr));
  d.settings = normalise_settings(d.kind, body.contains("settings") ? body["settings"] : json());
  // The name, color and flag checks apply only to a new definition. With definition_id these
  // fields are read but not used.
  if (!definition) {
    if (name.empty())
      e.add("stage", "stage-name-is-required");
    else if (http::utf8_length(name) > 255)
      e.add("stage", "stage-name-exceeds-maximum-length");
    if (!is_valid_color(d.color)) e.add("stage", "stage-definition-color-is-invalid");
    if (d.is_final && d.is_cancelled) e.add("stage", "stage-definition-flags-conflict");
  }
  e.throw_if_any();
  auto& conn = ctx.db();
  if (definition) {
    auto st = conn.query("SELECT 1 FROM stage_definitions WHERE id = ? AND company_id = ?",
                         *definition, ctx.company_id());
    if (!st.step()) throw ApiError::field("stage", "stage-definition-not-found");
    in.definition_id = definition;
  } else {
    // An existing definition with this name is reused with its own color, kind and flags, and the
    // submitted ones are dropped.
    in.definition_id = definition_by_name(conn, ctx.company_id(), name);
    if (!in.definition_id) in.definition_id = insert_definition(conn, ctx.company_id(), d);
  }
  return in;
}

// Resolves {stageId} and returns 404 unless the placement belongs to the given group.
std::int64_t stage_id(Context& ctx, std::int64_t preset) {
  const auto id = ctx.id_param("stageId", "stage-not-found");
  auto st =
      ctx.db().query("SELECT 1 FROM preset_stages WHERE id = ? AND preset_id = ?", id, preset);
  if (!st.step()) throw ApiError::field("stage", "stage-not-found", 404);
  return id;
}

// One placement in the same form the stage list endpoint returns, or null if it isn't found.
json stage_of(db::Connection& conn, std::int64_t preset, std::int64_t id) {
  for (auto& s : preset_stage_list(conn, preset))
    if (s["id"] == id) return s;
  return nullptr;
}

// The group is checked before the body is read, so an unknown group returns 404 even when the body
// is invalid. read_stage may create a catalogue definition before the duplicate check below runs.
Response create_stage(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto preset = preset_id(ctx);
  auto in = read_stage(ctx, body, true);
  auto dup = conn.query("SELECT 1 FROM preset_stages WHERE preset_id = ? AND definition_id = ?",
                        preset, *in.definition_id);
  // One placement per definition per group, the same rule as the table's UNIQUE(preset_id,
  // definition_id).
  if (dup.step()) throw ApiError::field("stage", "stage-already-in-preset");
  const auto id =
      add_preset_stage(conn, ctx.company_id(), preset, *in.definition_id, in.label, in.is_default);
  tx.commit();
  publish_flow_change(ctx, "preset.updated");
  return Response::json(stage_of(conn, preset, id), 201);
}

Response update_stage(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto preset = preset_id(ctx);
  const auto id = stage_id(ctx, preset);
  auto in = read_stage(ctx, body, false);
  // A blank or absent label is written as NULL, because read_stage leaves it unset.
  conn.exec("UPDATE preset_stages SET label = ? WHERE id = ?", in.label, id);
  // is_default false leaves the current starting stage unchanged.
  if (in.is_default) set_starting_stage(conn, preset, id);
  tx.commit();
  publish_flow_change(ctx, "preset.updated");
  return Response::json(stage_of(conn, preset, id));
}

// Sets each placement's sort_order to its index in stage_ids, starting at 0. The list must name
// every placement of the group exactly once.
Response reorder_stages(Context& ctx) {
  const auto body = ctx.body();
  if (!body.contains("stage_ids") || !body["stage_ids"].is_array())
    throw ApiError::field("stage_ids", "invalid-type");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto preset = preset_id(ctx);
  std::set<std::int64_t> all;
  auto st = conn.query("SELECT id FROM preset_stages WHERE preset_id = ?", preset);
  while (st.step()) all.insert(st.i64(0));
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& v : body["stage_ids"]) {
    if (!v.is_number_integer()) throw ApiError::field("stage_ids", "invalid-type");
    ids.push_back(v.get<std::int64_t>());
  }
  // For a group of 3 placements, distinct ids [5,6,7,8] fail as too long. [5,5,6,7] passes this
  // check and is reported as having duplicates by the loop below.
  if (ids.size() > all.size() && std::set(ids.begin(), ids.end()).size() == ids.size())
    throw ApiError::field("stage_ids", "stage-order-is-too-long");
  for (auto id : ids) {
    if (!seen.insert(id).second) throw ApiError::field("stage_ids", "stage-order-has-duplicates");
    // A foreign id is any id that isn't a placement of this group, including other groups'
    // placements.
    if (!all.count(id)) throw ApiError::field("stage_ids", "stage-order-has-foreign-stage");
  }
  // Only distinct ids from the group reach this point, so a list shorter than the group is the
  // only way to differ.
  if (ids.size() != all.size()) throw ApiError::field("stage_ids", "stage-order-is-incomplete");
  for (std::size_t i = 0; i < ids.size(); ++i)
    conn.exec("UPDATE preset_stages SET sort_order = ? WHERE id = ?", static_cast<std::int64_t>(i),
              ids[i]);
  tx.commit();
  publish_flow_change(ctx, "preset.updated");
  return Response::json({{"results", preset_stage_list(conn, preset)}});
}

// Removes one placement, and a group always keeps at least one. Orders at that placement need
// move_to_stage_id, another placement in the same group.
Response remove_stage(Context& ctx) {
  const auto target = query_id(ctx, "move_to_stage_id");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto preset = preset_id(ctx);
  const auto id = stage_id(ctx, preset);
  auto count = conn.query("SELECT COUNT(*) FROM preset_stages WHERE preset_id = ?", preset);
  count.step();
  if (count.i64(0) <= 1) throw ApiError::field("stage", "last-stage-cannot-be-deleted");
  if (target) {
    if (*target == id) throw ApiError::field("move_to_stage_id", "target-stage-equals-source");
    auto t =
        conn.query("SELECT 1 FROM preset_stages WHERE id = ? AND preset_id = ?", *target, preset);
    if (!t.step()) throw ApiError::field("move_to_stage_id", "target-stage-not-found");
  }
  // Counted before the move, so the published action reflects whether orders were at the stage.
  const auto orders = count_orders_at_stage(conn, id);
  if (orders > 0 && !target) throw ApiError::field("stage", "stage-has-orders-assigned");
  if (target) move_orders(conn, ctx.company_id(), id, *target, preset, ctx.user_id());
  // Read before the delete, so a removed starting stage can be replaced afterwards.
  auto was = conn.query("SELECT is_default FROM preset_stages WHERE id = ?", id);
  was.step();
  const bool was_start = was.boolean(0);
  // History rows stay but lose their link to the deleted placement.
  conn.exec("UPDATE order_stage_history SET from_stage_id = NULL WHERE from_stage_id = ?", id);
  conn.exec("UPDATE order_stage_history SET to_stage_id = NULL WHERE to_stage_id = ?", id);
  conn.exec("DELETE FROM preset_stages WHERE id = ?", id);
  // If the removed placement was the starting one, whatever starting_stage now returns for the
  // group becomes the starting stage.
  if (was_start)
    if (auto first = starting_stage(conn, preset)) set_starting_stage(conn, preset, *first);
  tx.commit();
  publish_flow_change(ctx, orders > 0 ? "order.moved" : "preset.updated");
  return Response::empty(204);
}

}  // namespace

// Each route needs an orders permission: view for reads, create for creating, duplicating and
// adding stages, edit for updates and reorder, and delete for removals.
void install_preset_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/orders/stage-presets";
  r.get(base, company("orders", "view"), [](Context& ctx) {
    return Response::json({{"results", preset_list(ctx.db(), ctx.company_id())}});
  });
  r.post(base, company("orders", "create"), create);
  r.get(base + "/{presetId}", company("orders", "view"), [](Context& ctx) {
    return Response::json(preset_json(ctx.db(), ctx.company_id(), preset_id(ctx)));
  });
  r.put(base + "/{presetId}", company("orders", "edit"), update);
  r.del(base + "/{presetId}", company("orders", "delete"), remove);
  r.post(base + "/{presetId}/duplicate", company("orders", "create"), duplicate);
  // Calls preset_id, so listing the stages of an unknown or foreign group returns 404.
  r.get(base + "/{presetId}/stages", company("orders", "view"), [](Context& ctx) {
    return Response::json({{"results", preset_stage_list(ctx.db(), preset_id(ctx))}});
  });
  r.post(base + "/{presetId}/stages", company("orders", "create"), create_stage);
  r.post(base + "/{presetId}/stages/reorder", company("orders", "edit"), reorder_stages);
  r.put(base + "/{presetId}/stages/{stageId}", company("orders", "edit"), update_stage);
  r.del(base + "/{presetId}/stages/{stageId}", company("orders", "delete"), remove_stage);
}

}  // namespace kelvane::stages
