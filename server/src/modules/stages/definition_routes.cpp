// The shared stage catalogue: list, create, edit, archive, restore, delete, reorder, merge.
#include <set>

#include "routes.hpp"
#include "stage_kinds.hpp"

namespace kelvane::stages {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// Errors the catalogue screen shows go under `name` (name rules) or `definition` (the rest).
DefinitionInput read_definition(Context& ctx, std::optional<std::int64_t> self) {
  // self is the id being edited, so the definition's own name is not counted as a duplicate; it is
  // nullopt on create. A blank description is stored as none, and a blank color becomes #6B7280.
  const auto body = ctx.body();
  FieldErrors e;
  DefinitionInput in;
  in.name = http::trim(http::get_string(body, "name", e));
  auto description = http::get_optional_string(body, "description", e);
  if (description) {
    auto d = http::trim(*description);
    if (!d.empty()) in.description = d;
  }
  auto color = http::trim(http::get_string(body, "color", e));
  in.color = color.empty() ? "#6B7280" : color;
  in.kind = normalise_kind(body.contains("kind") ? body["kind"] : json(nullptr));
  in.settings = normalise_settings(in.kind, body.contains("settings") ? body["settings"] : json());
  in.is_final = read_flag(body, "is_final", false, e);
  in.is_cancelled = read_flag(body, "is_cancelled", false, e);
  // Name rules run only when reading the name raised no error. Length is counted in UTF-8
  // characters, up to 255, and the uniqueness query runs last since it hits the database.
  if (!e.has("name")) {
    if (in.name.empty())
      e.add("name", "stage-definition-name-is-required");
    else if (http::utf8_length(in.name) > 255)
      e.add("name", "stage-definition-name-exceeds-maximum-length");
    else if (auto other = definition_by_name(ctx.db(), ctx.company_id(), in.name);
             other && other != self)
      e.add("name", "stage-definition-name-already-exists");
  }
  // All checks add to one error set that is thrown together, so the client sees every problem at
  // once.
  if (!is_valid_color(in.color)) e.add("definition", "stage-definition-color-is-invalid");
  if (in.is_final && in.is_cancelled) e.add("definition", "stage-definition-flags-conflict");
  if (in.description && http::utf8_length(*in.description) > 500)
    e.add("definition", "stage-definition-description-exceeds-maximum-length");
  e.throw_if_any();
  return in;
}

struct DefinitionState {
  bool archived;
  std::int64_t stages;
};

// A definition of another company gets the same 404 as an unknown id. The second column counts the
// preset stages bound to the definition, which remove uses to refuse deletion.
DefinitionState definition_state(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(
      "SELECT is_archived, (SELECT COUNT(*) FROM preset_stages WHERE definition_id = d.id)"
      " FROM stage_definitions d WHERE id = ? AND company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::field("definition", "stage-definition-not-found", 404);
  return {st.boolean(0), st.i64(1)};
}

Response list(Context& ctx) {
  // include_archived is on only for exactly '1' or 'true'.
  const bool archived = ctx.req.query_param("include_archived") == "1" ||
                        ctx.req.query_param("include_archived") == "true";
  auto search = http::trim(ctx.req.query_param("search"));
  // The 255 cap counts bytes after trimming.
  if (search.size() > 255) throw ApiError::field("search", "invalid-filter-value");
  return Response::json(
      {{"results", definition_list(ctx.db(), ctx.company_id(), archived, search)}});
}

// Validation runs inside the transaction, so the name-uniqueness check and the insert see the same
// state. The change is published only after the commit.
Response create(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto in = read_definition(ctx, std::nullopt);
  const auto id = insert_definition(conn, ctx.company_id(), in);
  tx.commit();
  publish_flow_change(ctx, "stages.updated");
  return Response::json(definition_json(conn, ctx.company_id(), id), 201);
}

Response update(Context& ctx) {
  const auto id = ctx.id_param("id", "stage-definition-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Existence is checked before the body is read, so an unknown id answers 404 rather than
  // validation errors.
  definition_state(ctx, id);
  const auto in = read_definition(ctx, id);
  conn.exec(
      "UPDATE stage_definitions SET name = ?, description = ?, color = ?, kind = ?, settings = ?,"
      " is_final = ?, is_cancelled = ?, updated_at = ? WHERE id = ? AND company_id = ?",
      in.name, in.description, in.color, in.kind, in.settings.dump(), in.is_final, in.is_cancelled,
      db::now(), id, ctx.company_id());
  tx.commit();
  publish_flow_change(ctx, "stages.updated");
  return Response::json(definition_json(conn, ctx.company_id(), id));
}

// Shared by archive and restore. A request that would not change the flag is refused, with an
// error naming the current state.
Response set_archived(Context& ctx, bool archive) {
  const auto id = ctx.id_param("id", "stage-definition-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto state = definition_state(ctx, id);
  if (archive && state.archived)
    throw ApiError::field("definition", "stage-definition-already-archived");
  if (!archive && !state.archived)
    throw ApiError::field("definition", "stage-definition-not-archived");
  conn.exec("UPDATE stage_definitions SET is_archived = ?, updated_at = ? WHERE id = ?", archive,
            db::now(), id);
  tx.commit();
  return Response::json(definition_json(conn, ctx.company_id(), id));
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("id", "stage-definition-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // A definition bound to any preset stage cannot be deleted; such a definition can still be
  // archived, which checks no usage.
  if (definition_state(ctx, id).stages > 0)
    throw ApiError::field("definition", "stage-definition-in-use");
  conn.exec("DELETE FROM stage_definitions WHERE id = ? AND company_id = ?", id, ctx.company_id());
  tx.commit();
  return Response::empty(204);
}

Response usage(Context& ctx) {
  const auto id = ctx.id_param("id", "stage-definition-not-found");
  // Picks the presets and orders_count fields out of the full definition JSON.
  auto d = definition_json(ctx.db(), ctx.company_id(), id);
  return Response::json({{"presets", d["presets"]}, {"orders_count", d["orders_count"]}});
}

// The field must be an array of JSON integers; a single non-integer rejects the whole list.
std::vector<std::int64_t> read_ids(const json& body, const char* field) {
  if (!body.contains(field) || !body[field].is_array())
    throw ApiError::field(field, "invalid-type");
  std::vector<std::int64_t> ids;
  for (const auto& v : body[field]) {
    if (!v.is_number_integer()) throw ApiError::field(field, "invalid-type");
    ids.push_back(v.get<std::int64_t>());
  }
  return ids;
}

// The list must be a permutation of every definition the company has, archived ones included: no
// duplicates, no foreign ids, none missing. Example: with definitions 3, 5 and 9, the list [9, 3,
// 5] gives 9 sort_order 0, 3 sort_order 1 and 5 sort_order 2.
Response reorder(Context& ctx) {
  const auto ids = read_ids(ctx.body(), "definition_ids");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  std::set<std::int64_t> all;
  auto st = conn.query("SELECT id FROM stage_definitions WHERE company_id = ?", ctx.company_id());
  while (st.step()) all.insert(st.i64(0));
  std::set<std::int64_t> seen(ids.begin(), ids.end());
  if (seen.size() != ids.size())
    throw ApiError::field("definition_ids", "stage-order-has-duplicates");
  for (auto id : ids)
    if (!all.count(id)) throw ApiError::field("definition_ids", "stage-order-has-foreign-stage");
  if (ids.size() != all.size())
    throw ApiError::field("definition_ids", "stage-order-is-incomplete");
  for (std::size_t i = 0; i < ids.size(); ++i)
    conn.exec("UPDATE stage_definitions SET sort_order = ? WHERE id = ?",
              static_cast<std::int64_t>(i), ids[i]);
  tx.commit();
  // Answers the full list including archived definitions, matching what reorder covered.
  return Response::json({{"results", definition_list(conn, ctx.company_id(), true, "")}});
}

// Every group stage bound to a source is rebound to the target; where a group already holds
// the target, its orders move onto that stage and the source's stage goes.
Response merge(Context& ctx) {
  // keep_labels defaults to true. The whole merge is one transaction, so an error on any source
  // also undoes the sources already handled.
  const auto body = ctx.body();
  FieldErrors e;
  const auto target = http::get_int(body, "target_id", e);
  const bool keep_labels = http::get_bool(body, "keep_labels", true, e);
  e.throw_if_any();
  if (!target) throw ApiError::field("target_id", "merge-target-is-required");
  const auto sources = read_ids(body, "source_ids");
  if (sources.empty()) throw ApiError::field("source_ids", "merge-source-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  DefinitionState target_state;
  try {
    // Any lookup failure for the target is reported under target_id instead of the generic
    // definition field.
    target_state = definition_state(ctx, *target);
  } catch (const ApiError&) {
    throw ApiError::field("target_id", "merge-target-not-found");
  }
  if (target_state.archived) throw ApiError::field("target_id", "merge-target-archived");
  std::vector<std::int64_t> moved;
  // Sources are deduplicated and handled in ascending id order. An archived source is accepted.
  for (auto source : std::set<std::int64_t>(sources.begin(), sources.end())) {
    if (source == *target) throw ApiError::field("source_ids", "merge-source-equals-target");
    std::string source_name;
    {
      auto st = conn.query("SELECT name FROM stage_definitions WHERE id = ? AND company_id = ?",
                           source, ctx.company_id());
      if (!st.step()) throw ApiError::field("source_ids", "merge-source-not-found");
      source_name = st.text(0);
    }
    // The source's stages are read in full before any is changed, since the loop below updates and
    // deletes those rows.
    std::vector<std::tuple<std::int64_t, std::int64_t, std::optional<std::string>>> stages;
    {
      auto st = conn.query("SELECT id, preset_id, label FROM preset_stages WHERE definition_id = ?",
                           source);
      while (st.step()) stages.emplace_back(st.i64(0), st.i64(1), st.opt_text(2));
    }
    for (const auto& [stage_id, preset_id, label] : stages) {
      auto existing =
          conn.query("SELECT id FROM preset_stages WHERE preset_id = ? AND definition_id = ?",
                     preset_id, *target);
      // This branch means the same preset already holds a stage of the target. Orders move onto
      // that stage, history entries on both sides are repointed to it, and the source's stage is
      // deleted.
      if (existing.step()) {
        const auto into = existing.i64(0);
        auto ids = move_orders(conn, ctx.company_id(), stage_id, into, preset_id, ctx.user_id());
        moved.insert(moved.end(), ids.begin(), ids.end());
        conn.exec("UPDATE order_stage_history SET from_stage_id = ? WHERE from_stage_id = ?", into,
                  stage_id);
        conn.exec("UPDATE order_stage_history SET to_stage_id = ? WHERE to_stage_id = ?", into,
                  stage_id);
        conn.exec("DELETE FROM preset_stages WHERE id = ?", stage_id);
      } else {
        // Rebinding keeps the stage's own label. Without one, the stage takes the source name when
        // keep_labels is on, so it still shows its old name; otherwise it stays unlabelled.
        const auto new_label =
            label ? label
                  : (keep_labels ? std::optional(source_name) : std::optional<std::string>());
        conn.exec("UPDATE preset_stages SET definition_id = ?, label = ? WHERE id = ?", *target,
                  new_label, stage_id);
      }
    }
    // By now every stage of this source has been moved or deleted, so the definition is removed
    // with nothing bound to it.
    conn.exec("DELETE FROM stage_definitions WHERE id = ?", source);
  }
  tx.commit();
  publish_flow_change(ctx, "stages.merged");
  return Response::json(definition_json(conn, ctx.company_id(), *target));
}

}  // namespace

// Each action uses a right of the orders module: view to read, create to add, delete to remove,
// and edit for the rest.
void install_definition_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/orders/stage-definitions";
  r.get(base, company("orders", "view"), list);
  r.post(base, company("orders", "create"), create);
  r.post(base + "/reorder", company("orders", "edit"), reorder);
  r.post(base + "/merge", company("orders", "edit"), merge);
  r.get(base + "/{id}/usage", company("orders", "view"), usage);
  r.put(base + "/{id}", company("orders", "edit"), update);
  r.del(base + "/{id}", company("orders", "delete"), remove);
  r.post(base + "/{id}/archive", company("orders", "edit"),
         [](Context& ctx) { return set_archived(ctx, true); });
  r.post(base + "/{id}/restore", company("orders", "edit"),
         [](Context& ctx) { return set_archived(ctx, false); });
}

}  // namespace kelvane::stages
