// Routes of one order's production: the record, stage tracking (start, pause, resume,
// finish), checklists, stage people, quality checks, issues, comments and the log.
// Every route is scoped to the company; ids of another order or company answer 404.
#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "modules/orders/order_store.hpp"
#include "production.hpp"

namespace kelvane::production {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// Stage-progress row joined to its preset stage. id is the stage_progress id and stage_id the
// preset_stages id. name is the preset label, or the definition name when there is no label.
// sort_order is the preset position used to find the next stage.
struct StageRow {
  std::int64_t id = 0, stage_id = 0;
  std::string name, status;
  int sort_order = 0;
};

// Loads the order named by the orderId path parameter, within the caller's company only, with
// order-not-found as the error key for that parameter.
OrderRow order_of(Context& ctx) {
  return load_order(ctx.db(), ctx.company_id(), ctx.id_param("orderId", "order-not-found"));
}

// Resolves progressId only when the row belongs to both this order and the caller's company, so an
// id from another order or company answers 404 stage-progress-not-found.
StageRow stage_of(Context& ctx, const OrderRow& order) {
  const auto id = ctx.id_param("progressId", "stage-progress-not-found");
  auto st = ctx.db().query(
      "SELECT p.id, p.stage_id, coalesce(ps.label, d.name), p.status, ps.sort_order"
      " FROM stage_progress p JOIN preset_stages ps ON ps.id = p.stage_id"
      " JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE p.id = ? AND p.order_id = ? AND p.company_id = ?",
      id, order.id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("stage-progress-not-found");
  return {st.i64(0), st.i64(1), st.text(2), st.text(3), st.i32(4)};
}

// The route guards only ask for orders view, so this is the finer check on whether the caller may
// work on the order. An empty progress means the order as a whole; otherwise it means that one
// stage.
void require_work(Context& ctx, const OrderRow& order, std::optional<std::int64_t> progress) {
  if (!can_work(ctx, order.id, progress)) throw ApiError::forbidden("production-stage-forbidden");
}

// Each route that returns the record builds it fresh at the current time, so the client can
// replace its copy instead of patching it.
Response record(Context& ctx, const OrderRow& order) {
  return Response::json(production_json(ctx.db(), ctx.company_id(), order, clock_now()));
}

// A GET that still writes: ensure_progress runs in a transaction that is committed before record
// reads the data back.
Response get_production(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  ensure_progress(conn, ctx.company_id(), order);
  tx.commit();
  return record(ctx, order);
}

// The ordinary or final stage after `sort_order` in the group (cancelling ones skipped).
std::optional<std::int64_t> stage_after(db::Connection& conn, std::int64_t preset, int sort_order,
                                        std::int64_t stage_id) {
  // Ties on sort_order are broken by id. For example, after sort_order 3 and stage id 12, a stage
  // at (3, 15) comes before one at (4, 9). Stages whose definition is cancelling are never picked,
  // and nullopt means the finished stage was the last.
  auto st = conn.query(
      "SELECT ps.id FROM preset_stages ps JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE ps.preset_id = ? AND d.is_cancelled = 0 AND (ps.sort_order > ? OR"
      " (ps.sort_order = ? AND ps.id > ?)) ORDER BY ps.sort_order, ps.id LIMIT 1",
      preset, sort_order, sort_order, stage_id);
  if (!st.step()) return std::nullopt;
  return st.i64(0);
}

bool auto_advance(db::Connection& conn, std::int64_t preset) {
  auto st = conn.query("SELECT auto_advance FROM stage_presets WHERE id = ?", preset);
  // A missing preset row reads as false, the same as auto-advance switched off.
  return st.step() && st.boolean(0);
}

std::string stage_name(db::Connection& conn, std::int64_t stage_id) {
  auto st = conn.query(
      "SELECT coalesce(ps.label, d.name) FROM preset_stages ps"
      " JOIN stage_definitions d ON d.id = ps.definition_id WHERE ps.id = ?",
      stage_id);
  // Returns an empty string when the preset stage row is missing; the value only goes into event
  // details.
  return st.step() ? st.text(0) : "";
}

Response update_stage(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  auto action = http::get_string(body, "action", e);
  const auto status = http::get_string(body, "status", e);
  const bool force = http::get_bool(body, "force", false, e);
  e.throw_if_any();
  // A body with only status "done" is treated as finish. Any other status without an action keeps
  // action empty and fails with action-invalid.
  if (action.empty() && status == "done") action = "finish";
  if (action != "start" && action != "pause" && action != "resume" && action != "finish")
    throw ApiError::field("action", "action-invalid");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  require_work(ctx, order, stage.id);
  // This check comes after require_work, so a caller without rights gets 403 before learning the
  // order is closed.
  if (order.status == "completed" || order.status == "cancelled")
    throw ApiError(409, "order-closed");
  // tracking_next gives the status this action leads to from the stage's current status, or
  // nothing when the move is not allowed. The row itself is changed later by apply_tracking.
  const auto next = tracking_next(stage.status, action);
  if (!next) throw ApiError(409, "stage-transition-not-allowed");
  const auto now = clock_now();
  bool forced = false;
  // Only finish looks at blockers. With blockers present, the request answers 422 with the list
  // unless force was asked for and can_force allows it. Nothing has been written at that point, so
  // the early return leaves the data as it was.
  if (action == "finish") {
    auto blockers = stage_blockers(conn, stage.id);
    if (!blockers.empty()) {
      if (!force || !can_force(ctx))
        return Response::json({{"message", "stage-blocked"}, {"blockers", blockers}}, 422);
      // Remembered so that a stage.forced event is logged alongside the regular one.
      forced = true;
    }
  }
  apply_tracking(conn, ctx.company_id(), order.id, stage.id, action, ctx.user_id(), now);
  // Compares preset stage ids, not progress ids. Finishing a stage that is not the order's current
  // one never moves the order.
  const bool is_current = order.stage && *order.stage == stage.stage_id;
  std::optional<std::int64_t> advanced_to;
  // Auto-advance needs all four conditions: a finish action, the current stage, a preset on the
  // order and the preset's switch turned on. When no later stage exists, the order stays where it
  // is and stage.updated is logged instead of stage.advanced.
  if (action == "finish" && is_current && order.preset && auto_advance(conn, *order.preset)) {
    advanced_to = stage_after(conn, *order.preset, stage.sort_order, stage.stage_id);
    if (advanced_to) {
      orders::move_to_stage(conn, ctx.company_id(), order.id, order.stage, *advanced_to,
                            ctx.user_id());
      ensure_progress(conn, ctx.company_id(), order);
    }
  }
  // Computed after apply_tracking and any move, so the event carries the percentage that results
  // from this change.
  const auto progress = progress_percent(conn, order.id, order.preset);
  if (forced) record_event(ctx, order, "stage.forced", {{"stage_name", stage.name}});
  if (advanced_to)
    record_event(ctx, order, "stage.advanced",
                 {{"stage_name", stage.name}, {"next_stage_name", stage_name(conn, *advanced_to)}});
  else
    record_event(ctx, order, "stage.updated",
                 {{"stage_name", stage.name}, {"status", *next}, {"progress", progress}});
  tx.commit();
  // Reloaded after commit because move_to_stage may have changed the order's current stage.
  // Without the reload, record would show the stage as it was before the move.
  order = load_order(conn, ctx.company_id(), order.id);
  return record(ctx, order);
}

// Trims first, then counts UTF-8 characters, not bytes, against max. When get_string has already
// flagged the field, no second error is added. An empty optional value passes; an empty required
// value gets "<field>-required", e.g. "label-required".
std::string checked_text(const json& body, const char* field, std::size_t max, bool required,
                         FieldErrors& e) {
  auto value = http::trim(http::get_string(body, field, e));
  if (e.has(field)) return value;
  if (required && value.empty())
    e.add(field, std::string(field) + "-required");
  else if (http::utf8_length(value) > max)
    e.add(field, std::string(field) + "-too-long");
  return value;
}

// Turns an empty string into an empty optional, so optional text columns are not given an empty
// string.
std::optional<std::string> opt(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional(s);
}

Response add_todo(Context& ctx) {
  FieldErrors e;
  // Validation runs before the transaction, so bad input fails without loading the order.
  const auto label = checked_text(ctx.body(), "label", 255, true, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  require_work(ctx, order, stage.id);
  conn.exec(
      "INSERT INTO stage_todos (company_id, progress_id, label, position) VALUES (?, ?, ?,"
      " (SELECT coalesce(max(position), 0) + 1 FROM stage_todos WHERE progress_id = ?))",
      ctx.company_id(), stage.id, label, stage.id);
  // Logged as stage.updated with the stage's unchanged status, together with the progress
  // recomputed after the insert.
  record_event(ctx, order, "stage.updated",
               {{"stage_name", stage.name},
                {"status", stage.status},
                {"progress", progress_percent(conn, order.id, order.preset)}});
  tx.commit();
  auto res = record(ctx, order);
  // record answers 200; the status is overwritten to 201 because something was created.
  res.status = 201;
  return res;
}

std::int64_t todo_of(Context& ctx, const StageRow& stage) {
  const auto id = ctx.id_param("todoId", "todo-not-found");
  auto st =
      ctx.db().query("SELECT 1 FROM stage_todos WHERE id = ? AND progress_id = ?", id, stage.id);
  if (!st.step()) throw ApiError::not_found("todo-not-found");
  return id;
}

Response update_todo(Context& ctx) {
  const auto body = ctx.body();
  // is_done must be a real JSON boolean; a string "true" or the number 1 is rejected with
  // is-done-required.
  if (!body.contains("is_done") || !body["is_done"].is_boolean())
    throw ApiError::field("is_done", "is-done-required");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  require_work(ctx, order, stage.id);
  conn.exec("UPDATE stage_todos SET is_done = ? WHERE id = ?", body["is_done"].get<bool>(),
            todo_of(ctx, stage));
  record_event(ctx, order, "stage.updated",
               {{"stage_name", stage.name},
                {"status", stage.status},
                {"progress", progress_percent(conn, order.id, order.preset)}});
  tx.commit();
  return record(ctx, order);
}

Response delete_todo(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  require_work(ctx, order, stage.id);
  // The same ownership check runs before the delete. No event is logged, and the answer is an
  // empty 204 rather than the record.
  conn.exec("DELETE FROM stage_todos WHERE id = ?", todo_of(ctx, stage));
  tx.commit();
  return Response::empty(204);
}

Response add_stage_assignee(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto user = http::get_int(body, "user_id", e);
  // When get_int reports no type error but gives no value, the field was missing, and this becomes
  // user-id-required.
  if (!e.has("user_id") && !user) e.add("user_id", "user-id-required");
  const auto role = checked_text(body, "role", 100, false, e);
  const auto notes = checked_text(body, "notes", 2000, false, e);
  e.throw_if_any();
  // Assigning people needs can_force, the same right used to force a blocked stage, rather than
  // require_work. It is checked before any database work.
  if (!can_force(ctx)) throw ApiError::forbidden("no-module-permission");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  // The user must be an active member of this company; otherwise this is reported as a field error
  // on user_id.
  if (!auth::is_active_member(conn, *user, ctx.company_id()))
    throw ApiError::field("user_id", "user-not-found");
  // Posting the same user for the same stage again updates role and notes instead of failing on
  // the (progress_id, user_id) pair.
  conn.exec(
      "INSERT INTO stage_assignees (company_id, progress_id, user_id, role, notes)"
      " VALUES (?, ?, ?, ?, ?) ON CONFLICT (progress_id, user_id) DO UPDATE SET"
      " role = excluded.role, notes = excluded.notes",
      ctx.company_id(), stage.id, *user, opt(role), opt(notes));
  record_event(ctx, order, "stage.assignee_added",
               {{"stage_name", stage.name}, {"assignee_name", user_name(conn, *user)}});
  tx.commit();
  auto res = record(ctx, order);
  res.status = 201;
  return res;
}

// Exact, case-sensitive match against a short list of allowed values.
bool one_of(const std::string& v, std::initializer_list<const char*> values) {
  for (const char* x : values)
    if (v == x) return true;
  return false;
}

Response add_quality_check(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto result = http::get_string(body, "result", e);
  if (!e.has("result") && !one_of(result, {"passed", "failed"})) e.add("result", "result-invalid");
  // Rework follows a failed check only, whatever the switch said.
  const bool rework = http::get_bool(body, "requires_rework", false, e) && result == "failed";
  const auto notes = checked_text(body, "notes", 2000, false, e);
  // The checklist is optional; when it is absent or null it is stored as an empty array. It may
  // hold at most 50 items, and each needs a string label of 1 to 255 characters after trimming.
  // The first bad item stops the loop with a single checklist-invalid error.
  json checklist = json::array();
  if (body.contains("checklist") && !body["checklist"].is_null()) {
    if (!body["checklist"].is_array() || body["checklist"].size() > 50) {
      e.add("checklist", "checklist-invalid");
    } else {
      for (const auto& item : body["checklist"]) {
        if (!item.is_object() || !item.contains("label") || !item["label"].is_string()) {
          e.add("checklist", "checklist-invalid");
          break;
        }
        const auto label = http::trim(item["label"].get<std::string>());
        if (label.empty() || http::utf8_length(label) > 255) {
          e.add("checklist", "checklist-invalid");
          break;
        }
        // Only label and checked are kept from each item. checked is true only for a JSON true, so
        // "checked": "yes" is stored as false.
        checklist.push_back({{"label", label},
                             {"checked", item.contains("checked") && item["checked"].is_boolean() &&
                                             item["checked"].get<bool>()}});
      }
    }
  }
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto stage = stage_of(ctx, order);
  require_work(ctx, order, stage.id);
  const auto now = clock_now();
  // The checklist is stored as serialized JSON text.
  conn.exec(
      "INSERT INTO quality_checks (company_id, order_id, progress_id, result, requires_rework,"
      " checklist, notes, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), order.id, stage.id, result, rework, checklist.dump(), opt(notes),
      ctx.user_id(), now);
  // Rework reopens the stage in three steps. It closes open work sessions, sets the status to
  // rework and clears completed_at, then opens a high-severity defect issue titled "Rework: " plus
  // the stage name.
  if (rework) {
    // max keeps ended_at from landing before started_at. For example, started_at 100 with now 90
    // gives ended_at 100.
    conn.exec(
        "UPDATE stage_work_sessions SET ended_at = max(started_at, ?)"
        " WHERE progress_id = ? AND ended_at IS NULL",
        now, stage.id);
    // The status is written directly, without tracking_next, so rework can be reached from any
    // status, including a finished one.
    conn.exec("UPDATE stage_progress SET status = 'rework', completed_at = NULL WHERE id = ?",
              stage.id);
    conn.exec(
        "INSERT INTO production_issues (company_id, order_id, progress_id, title, description,"
        " type, severity, reported_by, created_at) VALUES (?, ?, ?, ?, ?, 'defect', 'high', ?, ?)",
        ctx.company_id(), order.id, stage.id, "Rework: " + stage.name, opt(notes), ctx.user_id(),
        now);
  }
  record_event(ctx, order, "quality.recorded", {{"stage_name", stage.name}, {"result", result}});
  tx.commit();
  auto res = record(ctx, order);
  res.status = 201;
  return res;
}

Response add_issue(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto title = checked_text(body, "title", 255, true, e);
  auto type = http::get_string(body, "type", e);
  // A missing type defaults to other and a missing severity to medium. Unknown values are field
  // errors.
  if (type.empty()) type = "other";
  if (!one_of(type, {"delay", "blocker", "defect", "material_shortage", "machine", "other"}))
    e.add("type", "type-invalid");
  auto severity = http::get_string(body, "severity", e);
  if (severity.empty()) severity = "medium";
  if (!one_of(severity, {"low", "medium", "high", "critical"}))
    e.add("severity", "severity-invalid");
  // Both ids are optional; with no progress id the issue belongs to the order as a whole.
  const auto progress = http::get_int(body, "order_stage_progress_id", e);
  const auto assigned = http::get_int(body, "assigned_to", e);
  const auto description = checked_text(body, "description", 5000, false, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  // Rights are checked against the given stage, or against the order when no stage is given. This
  // happens before the stage is confirmed to belong to this order.
  require_work(ctx, order, progress);
  std::optional<std::string> stage;
  if (progress) {
    auto st = conn.query(
        "SELECT coalesce(ps.label, d.name) FROM stage_progress p"
        " JOIN preset_stages ps ON ps.id = p.stage_id"
        " JOIN stage_definitions d ON d.id = ps.definition_id WHERE p.id = ? AND p.order_id = ?",
        *progress, order.id);
    // A stage of another order is reported as a field error on order_stage_progress_id, not as
    // 404.
    if (!st.step()) throw ApiError::field("order_stage_progress_id", "stage-progress-not-found");
    stage = st.text(0);
  }
  if (assigned && !auth::is_active_member(conn, *assigned, ctx.company_id()))
    throw ApiError::field("assigned_to", "user-not-found");
  conn.exec(
      "INSERT INTO production_issues (company_id, order_id, progress_id, title, description, type,"
      " severity, reported_by, assigned_to, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), order.id, progress, title, opt(description), type, severity, ctx.user_id(),
      assigned, clock_now());
  json details = {{"title", title}};
  // stage_name appears in the event details only when the issue names a stage.
  if (stage) details["stage_name"] = *stage;
  record_event(ctx, order, "issue.created", details);
  tx.commit();
  auto res = record(ctx, order);
  res.status = 201;
  return res;
}

Response resolve_issue(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  const auto id = ctx.id_param("issueId", "issue-not-found");
  auto st =
      conn.query("SELECT title, progress_id FROM production_issues WHERE id = ? AND order_id = ?",
                 id, order.id);
  if (!st.step()) throw ApiError::not_found("issue-not-found");
  const auto title = st.text(0);
  // Rights follow the issue's own stage, or the whole order when the issue has none.
  require_work(ctx, order, st.opt_i64(1));
  // The status condition keeps the first resolved_at when a resolved issue is resolved again. The
  // event is recorded either way.
  conn.exec(
      "UPDATE production_issues SET status = 'resolved', resolved_at = ? WHERE id = ? AND"
      " status != 'resolved'",
      clock_now(), id);
  record_event(ctx, order, "issue.resolved", {{"title", title}});
  tx.commit();
  return record(ctx, order);
}

json comments_json(db::Connection& conn, std::int64_t order_id) {
  json out = json::array();
  // The LEFT JOINs keep comments whose user or stage row is missing. The name then trims down to
  // an empty string, and the stage fields become null. Missing only a last name gives the first
  // name without a trailing space.
  auto st = conn.query(
      "SELECT c.id, c.body, trim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')),"
      " coalesce(ps.label, d.name), d.color, c.created_at FROM production_comments c"
      " LEFT JOIN users u ON u.id = c.user_id"
      " LEFT JOIN stage_progress p ON p.id = c.progress_id"
      " LEFT JOIN preset_stages ps ON ps.id = p.stage_id"
      " LEFT JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE c.order_id = ? ORDER BY c.id DESC",
      order_id);
  // Newest first by id. created_at is stored as an integer and returned as ISO text.
  while (st.step())
    out.push_back({{"id", st.i64(0)},
                   {"body", st.text(1)},
                   {"user", {{"name", st.text(2)}}},
                   {"stage_name", st.opt_text(3) ? json(*st.opt_text(3)) : json()},
                   {"stage_color", st.opt_text(4) ? json(*st.opt_text(4)) : json()},
                   {"created_at", db::iso_time(st.i64(5))}});
  return out;
}

Response list_comments(Context& ctx) {
  // Read-only, with no transaction and no check beyond the route guard.
  const auto order = order_of(ctx);
  return Response::json({{"results", comments_json(ctx.db(), order.id)}});
}

Response add_comment(Context& ctx) {
  FieldErrors e;
  const auto body = checked_text(ctx.body(), "body", 2000, true, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto order = order_of(ctx);
  // Posting needs rights on the whole order. The comment is pinned to the order's current stage at
  // posting time, when the order has one.
  require_work(ctx, order, std::nullopt);
  std::optional<std::int64_t> progress;
  std::string stage;
  if (order.stage) {
    progress = progress_at(conn, order.id, *order.stage);
    stage = stage_name(conn, *order.stage);
  }
  conn.exec(
      "INSERT INTO production_comments (company_id, order_id, progress_id, user_id, body,"
      " created_at) VALUES (?, ?, ?, ?, ?, ?)",
      ctx.company_id(), order.id, progress, ctx.user_id(), body, clock_now());
  record_event(ctx, order, "comment.added", {{"stage_name", stage}});
  tx.commit();
  // Answers 201 with the whole comment list, read after the commit.
  return Response::json({{"results", comments_json(conn, order.id)}}, 201);
}

Response list_events(Context& ctx) {
  const auto order = order_of(ctx);
  // Read-only like list_comments, scoped to the company and this order.
  return Response::json({{"results", events_json(ctx.db(), ctx.company_id(), order.id, 200)}});
}

}  // namespace

void install_tracking_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/orders/{orderId}/production";
  const std::string stage = base + "/stages/{progressId}";
  r.get(base, company("orders", "view"), get_production);
  r.patch(stage, company("orders", "view"), update_stage);
  r.post(stage + "/todos", company("orders", "view"), add_todo);
  r.patch(stage + "/todos/{todoId}", company("orders", "view"), update_todo);
  r.del(stage + "/todos/{todoId}", company("orders", "view"), delete_todo);
  r.post(stage + "/assignees", company("orders", "view"), add_stage_assignee);
  r.post(stage + "/quality-checks", company("orders", "view"), add_quality_check);
  r.post(base + "/issues", company("orders", "view"), add_issue);
  r.post(base + "/issues/{issueId}/resolve", company("orders", "view"), resolve_issue);
  r.get(base + "/comments", company("orders", "view"), list_comments);
  r.post(base + "/comments", company("orders", "view"), add_comment);
  r.get(base + "/events", company("orders", "view"), list_events);
}

}  // namespace kelvane::production
