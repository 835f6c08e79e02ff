// Progress records, work sessions, blockers, the event log and the production record.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>

#include "core/auth/auth.hpp"
#include "core/live/publisher.hpp"
#include "production.hpp"

namespace kelvane::production {
namespace {

using http::ApiError;

// Fixed tracking time in epoch seconds, shared by all requests. It is atomic so the test hook can
// set it while other threads read it. Zero means no fixed time, so epoch second 0 itself cannot be
// fixed.
std::atomic<std::int64_t> g_clock{0};  // 0: the real clock

// JSON null for no id or for an id without a user row, so a removed user appears as null instead
// of failing the request.
json user_json(db::Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return nullptr;
  auto st = conn.query("SELECT first_name, last_name FROM users WHERE id = ?", *user_id);
  if (!st.step()) return nullptr;
  return {{"id", *user_id}, {"first_name", st.text(0)}, {"last_name", st.text(1)}};
}

// Absent times become JSON null rather than a formatted string.
json iso_or_null(std::optional<std::int64_t> t) {
  if (!t) return nullptr;
  return db::iso_time(*t);
}

json opt_json(const std::optional<std::string>& s) {
  if (!s) return nullptr;
  return *s;
}

// Days from the first date to the second (both "YYYY-MM-DD").
long days_between(const std::string& from, const std::string& to) {
  // Reads the fixed positions of YYYY-MM-DD as a UTC calendar time. With UTC at both ends every
  // day is exactly 86400 s, so the division below is exact.
  auto parse = [](const std::string& d) {
    std::tm tm{};
    tm.tm_year = std::stoi(d.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(d.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(d.substr(8, 2));
    return timegm(&tm);
  };
  // A string shorter than a full date counts as zero days.
  if (from.size() < 10 || to.size() < 10) return 0;
  // Negative when `to` is before `from`; e.g. from the 28th to the 3rd of the next month in a
  // 30-day month gives 5.
  return static_cast<long>((parse(to) - parse(from)) / 86400);
}

}  // namespace

// Tracking reads time here, so a time fixed by the test hook replaces the server clock for these
// callers.
std::int64_t clock_now() {
  const auto fixed = g_clock.load();
  return fixed ? fixed : db::now();
}

// nullopt stores 0, which returns clock_now to the real clock.
void set_clock(std::optional<std::int64_t> epoch_seconds) {
  g_clock.store(epoch_seconds.value_or(0));
}

// Calendar day in the process's local time zone, the same zone SQLite's 'localtime' modifier uses,
// so it compares with planned dates written that way. The 16-byte buffer holds the 10 characters
// and the terminator.
std::string local_date(std::int64_t epoch_seconds) {
  const std::time_t t = static_cast<std::time_t>(epoch_seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Filtered by company, so an order of another company reads as not found.
OrderRow load_order(db::Connection& conn, std::int64_t company_id, std::int64_t order_id) {
  auto st = conn.query(
      "SELECT title, status, order_number, stage_preset_id, current_stage_id FROM orders"
      " WHERE id = ? AND company_id = ?",
      order_id, company_id);
  if (!st.step()) throw ApiError::not_found("order-not-found");
  return {order_id, st.text(0), st.text(1), st.text(2), st.opt_i64(3), st.opt_i64(4)};
}

// Adds a pending row for each stage of the preset, final and cancelled ones included. OR IGNORE
// together with the unique (order_id, stage_id) makes repeat calls do nothing. An order without a
// preset gets no rows.
void ensure_progress(db::Connection& conn, std::int64_t company_id, const OrderRow& order) {
  if (!order.preset) return;
  conn.exec(
      "INSERT OR IGNORE INTO stage_progress (company_id, order_id, stage_id)"
      " SELECT ?, ?, id FROM preset_stages WHERE preset_id = ?",
      company_id, order.id, *order.preset);
}

std::optional<std::int64_t> progress_at(db::Connection& conn, std::int64_t order_id,
                                        std::int64_t stage_id) {
  auto st = conn.query("SELECT id FROM stage_progress WHERE order_id = ? AND stage_id = ?",
                       order_id, stage_id);
  // nullopt when no row exists, e.g. for a stage outside the order's preset.
  if (!st.step()) return std::nullopt;
  return st.i64(0);
}

// Returns at most two entries, one listing the unticked checklist points and one listing the
// unresolved issues of type blocker. An empty array means nothing blocks the stage; issues of
// other types never block.
json stage_blockers(db::Connection& conn, std::int64_t progress_id) {
  json out = json::array();
  json todos = json::array();
  auto st = conn.query(
      "SELECT label FROM stage_todos WHERE progress_id = ? AND is_done = 0 ORDER BY position, id",
      progress_id);
  while (st.step()) todos.push_back(st.text(0));
  if (!todos.empty()) out.push_back({{"code", "todos-incomplete"}, {"meta", {{"names", todos}}}});
  json issues = json::array();
  auto is = conn.query(
      "SELECT title FROM production_issues WHERE progress_id = ? AND type = 'blocker'"
      " AND status != 'resolved' ORDER BY id",
      progress_id);
  while (is.step()) issues.push_back(is.text(0));
  if (!issues.empty())
    out.push_back({{"code", "open-blocker-issues"}, {"meta", {{"names", issues}}}});
  return out;
}

// Start works from pending or rework, pause only while running, and resume only while paused.
// Finish works from any status except done, so an untouched stage can be finished directly. Every
// other pair, including unknown actions, gives nullopt.
std::optional<std::string> tracking_next(const std::string& status, const std::string& action) {
  const bool idle = status == "pending" || status == "rework";
  if (action == "start" && idle) return "in_progress";
  if (action == "pause" && status == "in_progress") return "paused";
  if (action == "resume" && status == "paused") return "in_progress";
  if (action == "finish" && status != "done") return "done";
  return std::nullopt;
}

// Closes the open session at now but never before its start, which keeps the ended_at check
// satisfied even when the clock is set back. Only a running stage becomes paused; any other status
// is kept.
void stop_running(db::Connection& conn, std::int64_t progress_id, std::int64_t now) {
  conn.exec(
      "UPDATE stage_work_sessions SET ended_at = max(started_at, ?)"
      " WHERE progress_id = ? AND ended_at IS NULL",
      now, progress_id);
  conn.exec("UPDATE stage_progress SET status = 'paused' WHERE id = ? AND status = 'in_progress'",
            progress_id);
}

// Does not check status itself, so callers must first get the action allowed by tracking_next.
// Start and resume open a session, and the unique index on open sessions rejects a second one.
// Finish closes any open session and marks the stage done, setting started_at to now if it was
// never set.
void apply_tracking(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                    std::int64_t progress_id, const std::string& action, std::int64_t user_id,
                    std::int64_t now) {
  if (action == "start" || action == "resume") {
    conn.exec(
        "INSERT INTO stage_work_sessions (company_id, order_id, progress_id, user_id, started_at)"
        " VALUES (?, ?, ?, ?, ?)",
        company_id, order_id, progress_id, user_id, now);
    conn.exec(
        "UPDATE stage_progress SET status = 'in_progress', started_at = coalesce(started_at, ?)"
        " WHERE id = ?",
        now, progress_id);
  } else if (action == "pause") {
    stop_running(conn, progress_id, now);
  } else if (action == "finish") {
    conn.exec(
        "UPDATE stage_work_sessions SET ended_at = max(started_at, ?)"
        " WHERE progress_id = ? AND ended_at IS NULL",
        now, progress_id);
    conn.exec(
        "UPDATE stage_progress SET status = 'done', completed_at = ?, completed_by = ?,"
        " started_at = coalesce(started_at, ?) WHERE id = ?",
        now, user_id, now, progress_id);
  }
}

bool can_force(http::Context& ctx) {
  // Members who may edit orders; can_work lets them work on any order and stage.
  return auth::has_permission(*ctx.company, "orders", "edit");
}

// Checks order editors first, then people assigned to the order, then, only when a progress id is
// given, people assigned to that stage.
bool can_work(http::Context& ctx, std::int64_t order_id, std::optional<std::int64_t> progress_id) {
  if (can_force(ctx)) return true;
  auto& conn = ctx.db();
  auto st = conn.query("SELECT 1 FROM order_assignees WHERE order_id = ? AND user_id = ?", order_id,
                       ctx.user_id());
  if (st.step()) return true;
  if (!progress_id) return false;
  auto sa = conn.query("SELECT 1 FROM stage_assignees WHERE progress_id = ? AND user_id = ?",
                       *progress_id, ctx.user_id());
  return sa.step();
}

void record_event(http::Context& ctx, const OrderRow& order, const std::string& action,
                  const json& details) {
  // The entry is timed with clock_now, so a fixed test clock also dates the log.
  ctx.db().exec(
      "INSERT INTO production_events (company_id, order_id, action, details, user_id, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?)",
      ctx.company_id(), order.id, action, details.dump(), ctx.user_id(), clock_now());
  const std::string event(live::events::production_updated);
  ctx.publish(live::channels::company_production(ctx.company_id()), event,
              {{"action", action}, {"order_id", order.id}});
  // The company channel receives the order id. The order channel receives the title from details
  // when present, and the order's own title otherwise.
  ctx.publish(live::channels::order_production(order.id), event,
              {{"action", action},
               {"title", details.contains("title") ? details["title"] : json(order.title)}});
}

std::string user_name(db::Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return "";
  // Empty string for no id or no user row. trim removes the separating space when one part of the
  // name is empty.
  auto st =
      conn.query("SELECT trim(first_name || ' ' || last_name) FROM users WHERE id = ?", *user_id);
  return st.step() ? st.text(0) : "";
}

json events_json(db::Connection& conn, std::int64_t company_id,
                 std::optional<std::int64_t> order_id, int limit) {
  json out = json::array();
  // Newest first, with ties broken by id. A null order_id matches every event of the company
  // because `? IS NULL` is then true. The left joins keep events whose order or user is gone.
  auto st = conn.query(
      "SELECT e.id, e.action, e.details, e.order_id, o.order_number, o.title,"
      " trim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), e.created_at"
      " FROM production_events e LEFT JOIN orders o ON o.id = e.order_id"
      " LEFT JOIN users u ON u.id = e.user_id"
      " WHERE e.company_id = ? AND (? IS NULL OR e.order_id = ?)"
      " ORDER BY e.created_at DESC, e.id DESC LIMIT ?",
      company_id, order_id, order_id, limit);
  while (st.step()) {
    // Parsing without exceptions yields a non-object for bad text, and that is replaced by an
    // empty object, so details is an object in every entry.
    json details = json::parse(st.text(2), nullptr, false);
    if (!details.is_object()) details = json::object();
    out.push_back({{"id", st.i64(0)},
                   {"action", st.text(1)},
                   {"details", details},
                   {"order_id", st.opt_i64(3) ? json(*st.opt_i64(3)) : json(nullptr)},
                   {"order_number", st.text(4)},
                   {"order_title", st.text(5)},
                   {"user_name", st.text(6)},
                   {"created_at", db::iso_time(st.i64(7))}});
  }
  return out;
}

// Counts only ordinary stages, neither final nor cancelled. The left join counts stages without a
// progress row as not done. Integer division rounds down, so 2 of 3 done gives 66.
int progress_percent(db::Connection& conn, std::int64_t order_id,
                     std::optional<std::int64_t> preset) {
  if (!preset) return 0;
  auto st = conn.query(
      "SELECT count(*), coalesce(sum(p.status = 'done'), 0) FROM preset_stages ps"
      " JOIN stage_definitions d ON d.id = ps.definition_id"
      " LEFT JOIN stage_progress p ON p.stage_id = ps.id AND p.order_id = ?"
      " WHERE ps.preset_id = ? AND d.is_final = 0 AND d.is_cancelled = 0",
      order_id, *preset);
  // An aggregate query returns one row even when no stage matches, so the step needs no check.
  st.step();
  const auto total = st.i64(0);
  return total == 0 ? 0 : static_cast<int>(st.i64(1) * 100 / total);
}

json production_json(db::Connection& conn, std::int64_t company_id, const OrderRow& order,
                     std::int64_t now) {
  // Compared as text with YYYY-MM-DD planned dates and the deadline; in that format string order
  // equals date order.
  const auto today = local_date(now);
  json stages = json::array();
  // total, done and overdue count only ordinary stages, although every stage is listed.
  int done = 0, overdue = 0, total = 0;
  std::int64_t worked_total = 0;
  std::map<std::int64_t, std::int64_t> by_worker;  // user id → seconds
  if (order.preset) {
    // The inner join on stage_progress drops stages that have no progress row, so callers must run
    // ensure_progress first.
    auto st = conn.query(
        "SELECT p.id, ps.id, coalesce(ps.label, d.name), d.color, p.status, ps.sort_order,"
        " d.is_final, d.is_cancelled, d.kind, p.notes, p.planned_start_date, p.planned_end_date,"
        " p.started_at, p.completed_at, p.completed_by"
        " FROM preset_stages ps JOIN stage_definitions d ON d.id = ps.definition_id"
        " JOIN stage_progress p ON p.stage_id = ps.id AND p.order_id = ?"
        " WHERE ps.preset_id = ? ORDER BY ps.sort_order, ps.id",
        order.id, *order.preset);
    while (st.step()) {
      const auto pid = st.i64(0);
      const auto stage_id = st.i64(1);
      const auto status = st.text(4);
      const bool terminal = st.boolean(6) || st.boolean(7);
      const auto planned_end = st.opt_text(11);
      // Overdue means not done with the planned end day before today; a stage due today is not
      // overdue. E.g. a planned end of yesterday gives days_overdue 1.
      const bool is_overdue = status != "done" && planned_end && *planned_end < today;
      const long days_overdue = is_overdue ? days_between(*planned_end, today) : 0;
      if (!terminal) {
        ++total;
        if (status == "done") ++done;
        if (is_overdue) ++overdue;
      }
      // Work stretches: closed ones as stored, the open one up to now.
      json sessions = json::array();
      std::int64_t worked = 0;
      std::optional<std::int64_t> running_since;
      auto ss = conn.query(
          "SELECT s.id, s.user_id, s.started_at, s.ended_at FROM stage_work_sessions s"
          " WHERE s.progress_id = ? ORDER BY s.started_at, s.id",
          pid);
      while (ss.step()) {
        const auto start = ss.i64(2);
        const auto end = ss.opt_i64(3);
        // An open session counts up to now, and a negative span (clock set before its start)
        // counts as 0. The open session's start becomes running_since.
        const auto seconds = std::max<std::int64_t>(0, end.value_or(now) - start);
        if (!end) running_since = start;
        worked += seconds;
        // A session whose user was removed still adds to the stage's worked time but to no
        // worker's total.
        if (auto u = ss.opt_i64(1)) by_worker[*u] += seconds;
        sessions.push_back({{"id", ss.i64(0)},
                            {"user", user_json(conn, ss.opt_i64(1))},
                            {"started_at", db::iso_time(start)},
                            {"ended_at", iso_or_null(end)},
                            {"seconds", seconds}});
      }
      worked_total += worked;
      const auto started = st.opt_i64(12);
      const auto completed = st.opt_i64(13);
      // Wall time from the first start to completion or now; paused_seconds below is this minus
      // worked time, floored at 0.
      const std::int64_t elapsed =
          started ? std::max<std::int64_t>(0, completed.value_or(now) - *started) : 0;
      json todos = json::array();
      int todos_done = 0;
      auto ts = conn.query(
          "SELECT id, label, is_done FROM stage_todos WHERE progress_id = ? ORDER BY position, id",
          pid);
      while (ts.step()) {
        todos.push_back({{"id", ts.i64(0)}, {"label", ts.text(1)}, {"is_done", ts.boolean(2)}});
        if (ts.boolean(2)) ++todos_done;
      }
      json assignees = json::array();
      auto as = conn.query(
          "SELECT a.id, a.user_id, u.first_name, u.last_name, a.role FROM stage_assignees a"
          " JOIN users u ON u.id = a.user_id WHERE a.progress_id = ? ORDER BY a.id",
          pid);
      while (as.step())
        assignees.push_back({{"id", as.i64(0)},
                             {"user_id", as.i64(1)},
                             {"user", {{"first_name", as.text(2)}, {"last_name", as.text(3)}}},
                             {"role", opt_json(as.opt_text(4))}});
      // is_final covers both final and cancelled stages; is_cancelling marks only the cancelled
      // ones.
      stages.push_back({{"id", pid},
                        {"stage_id", stage_id},
                        {"name", st.text(2)},
                        {"color", st.text(3)},
                        {"status", status},
                        {"sort_order", st.i64(5)},
                        {"is_current", order.stage && *order.stage == stage_id},
                        {"is_final", terminal},
                        {"is_cancelling", st.boolean(7)},
                        {"kind", st.text(8)},
                        {"kind_data", nullptr},
                        {"warnings", json::array()},
                        {"notes", opt_json(st.opt_text(9))},
                        {"planned_start_date", opt_json(st.opt_text(10))},
                        {"planned_end_date", opt_json(planned_end)},
                        {"started_at", iso_or_null(started)},
                        {"completed_at", iso_or_null(completed)},
                        {"completed_by", user_json(conn, st.opt_i64(14))},
                        {"is_overdue", is_overdue},
                        {"days_overdue", days_overdue},
                        {"todos", todos},
                        {"todos_done", todos_done},
                        {"todos_total", static_cast<int>(todos.size())},
                        {"assignees", assignees},
                        {"documents", json::array()},
                        {"tracking",
                         {{"is_running", running_since.has_value()},
                          {"running_since", iso_or_null(running_since)},
                          {"worked_seconds", worked},
                          {"elapsed_seconds", elapsed},
                          {"paused_seconds", std::max<std::int64_t>(0, elapsed - worked)},
                          {"sessions", sessions}}}});
    }
  }
  // Per-user seconds across all stages, skipping users no longer found, sorted with the most time
  // first.
  json workers = json::array();
  for (const auto& [user, seconds] : by_worker) {
    json w = user_json(conn, user);
    if (w.is_null()) continue;
    w["seconds"] = seconds;
    workers.push_back(w);
  }
  std::sort(workers.begin(), workers.end(),
            [](const json& a, const json& b) { return a["seconds"] > b["seconds"]; });
  auto qs = conn.query(
      "SELECT coalesce(sum(result = 'passed'), 0), coalesce(sum(result = 'failed'), 0)"
      " FROM quality_checks WHERE order_id = ?",
      order.id);
  qs.step();
  // Late stages make an order delayed; a deadline within 3 days with work left, at risk.
  std::string timeliness = "on_track";
  auto ds = conn.query("SELECT deadline FROM orders WHERE id = ?", order.id);
  ds.step();
  const auto deadline = ds.opt_text(0);
  // Delayed when any ordinary stage is overdue or the deadline has passed with stages left.
  // Otherwise at risk when the deadline is 3 days away or less with stages left; e.g. a deadline
  // in 3 days with 4 of 5 done gives at_risk. A passed deadline with every stage done stays
  // on_track.
  if (overdue > 0 || (deadline && *deadline < today && done < total))
    timeliness = "delayed";
  else if (deadline && days_between(today, *deadline) <= 3 && done < total)
    timeliness = "at_risk";
  json issues = json::array();
  // The order's issues, newest first. The left joins keep issues whose progress row was removed
  // (progress_id set to null), and those come back with a null stage name.
  auto is = conn.query(
      "SELECT i.id, i.title, i.description, i.type, i.severity, i.status,"
      " coalesce(ps.label, d.name), i.reported_by, i.assigned_to, i.created_at, i.progress_id"
      " FROM production_issues i LEFT JOIN stage_progress p ON p.id = i.progress_id"
      " LEFT JOIN preset_stages ps ON ps.id = p.stage_id"
      " LEFT JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE i.order_id = ? AND i.company_id = ? ORDER BY i.id DESC",
      order.id, company_id);
  while (is.step())
    issues.push_back(
        {{"id", is.i64(0)},
         {"title", is.text(1)},
         {"description", opt_json(is.opt_text(2))},
         {"type", is.text(3)},
         {"severity", is.text(4)},
         {"status", is.text(5)},
         {"stage_name", opt_json(is.opt_text(6))},
         {"reported_by", user_json(conn, is.opt_i64(7))},
         {"assigned_to", user_json(conn, is.opt_i64(8))},
         {"created_at", db::iso_time(is.i64(9))},
         {"order_stage_progress_id", is.opt_i64(10) ? json(*is.opt_i64(10)) : json()}});
  return {{"order_id", order.id},
          {"server_time", db::iso_time(now)},
          {"stages", stages},
          {"summary",
           {{"timeliness", timeliness},
            {"total_stages", total},
            {"done_stages", done},
            {"overdue_stages", overdue},
            {"quality_passed", qs.i64(0)},
            {"quality_failed", qs.i64(1)},
            {"worked_seconds", worked_total},
            {"workers", workers}}},
          {"issues", issues}};
}

}  // namespace kelvane::production
