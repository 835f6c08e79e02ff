// One order as a board card: lateness, people, issues and its current stage's task.
#include <cstdio>
#include <ctime>

#include "board.hpp"

namespace kelvane::production {
namespace {

// Whole days between two YYYY-MM-DD strings. The first ten characters of each are read as midnight
// UTC through timegm, so local clock changes cannot shift the result. Dates three days apart give
// 3. If either string is shorter than ten characters the result is 0.
long days_from(const std::string& from, const std::string& to) {
  auto parse = [](const std::string& d) {
    std::tm tm{};
    tm.tm_year = std::stoi(d.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(d.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(d.substr(8, 2));
    return timegm(&tm);
  };
  if (from.size() < 10 || to.size() < 10) return 0;
  return static_cast<long>((parse(to) - parse(from)) / 86400);
}

}  // namespace

json card_json(http::Context& ctx, std::int64_t order_id, std::int64_t now) {
  auto& conn = ctx.db();
  // The customer name falls back to the trimmed first and last name. If both are empty, nullif
  // yields NULL and customer_name is null.
  auto st = conn.query(
      "SELECT o.order_number, o.title, o.status, o.priority, o.deadline,"
      " coalesce(o.snapshot_customer_name, nullif(trim(coalesce(o.snapshot_customer_first_name,"
      " '') || ' ' || coalesce(o.snapshot_customer_last_name, '')), '')), o.current_stage_id,"
      " o.stage_preset_id FROM orders o WHERE o.id = ? AND o.company_id = ?",
      order_id, ctx.company_id());
  if (!st.step()) throw http::ApiError::not_found("order-not-found");
  const auto status = st.text(2);
  const auto deadline = st.opt_text(4);
  const auto stage = st.opt_i64(6);
  const auto today = local_date(now);
  const bool open = status == "active" || status == "on_hold";
  // The deadline is compared as a string with today's local date. Only active and on-hold orders
  // can be overdue.
  const bool overdue = open && deadline && deadline->size() >= 10 && *deadline < today;
  const auto customer = st.opt_text(5);
  json card = {{"id", order_id},
               {"order_number", st.text(0)},
               {"title", st.text(1)},
               {"status", status},
               {"priority", st.text(3)},
               {"deadline", deadline ? json(*deadline) : json()},
               {"is_overdue", overdue},
               {"days_overdue", overdue ? days_from(*deadline, today) : 0},
               {"customer_name", customer ? json(*customer) : json()},
               {"cover_url", nullptr},
               {"current_stage_id", stage ? json(*stage) : json()},
               {"current_task", nullptr}};
  std::optional<std::int64_t> progress;
  if (stage) progress = progress_at(conn, order_id, *stage);
  // People of the order and of its current stage, each once, by user id.
  json assignees = json::array();
  // UNION drops duplicates, so a user assigned both to the order and to its stage appears once.
  // With no current progress, 0 is bound for the stage side.
  auto as = conn.query(
      "SELECT u.id, u.first_name, u.last_name FROM users u WHERE u.id IN"
      " (SELECT user_id FROM order_assignees WHERE order_id = ?"
      "  UNION SELECT user_id FROM stage_assignees WHERE progress_id = ?)"
      " ORDER BY u.last_name, u.first_name, u.id",
      order_id, progress.value_or(0));
  while (as.step())
    assignees.push_back({{"id", as.i64(0)},
                         {"first_name", as.text(1)},
                         {"last_name", as.text(2)},
                         {"name", as.text(1) + " " + as.text(2)}});
  card["assignees"] = assignees;
  auto is = conn.query(
      "SELECT count(*) FROM production_issues WHERE order_id = ? AND status != 'resolved'",
      order_id);
  is.step();
  card["open_issues_count"] = is.i64(0);
  // Uses the same permission check as move, so the flag matches what a move request would be
  // allowed to do.
  card["can_move"] = can_work(ctx, order_id, progress);
  if (progress) {
    // The second column is the stage's 1-based place in its preset by sort_order, then id. The
    // last column sums all work sessions, counting an open one up to now.
    auto ts = conn.query(
        "SELECT p.status, (SELECT count(*) FROM preset_stages x WHERE x.preset_id = ps.preset_id"
        " AND (x.sort_order < ps.sort_order OR (x.sort_order = ps.sort_order AND x.id <= ps.id))),"
        " (SELECT count(*) FROM stage_todos t WHERE t.progress_id = p.id AND t.is_done = 1),"
        " (SELECT count(*) FROM stage_todos t WHERE t.progress_id = p.id),"
        " (SELECT count(*) FROM production_issues i WHERE i.progress_id = p.id"
        "  AND i.type = 'blocker' AND i.status != 'resolved'),"
        " (SELECT started_at FROM stage_work_sessions s WHERE s.progress_id = p.id"
        "  AND s.ended_at IS NULL),"
        " (SELECT coalesce(sum(coalesce(s.ended_at, ?) - s.started_at), 0)"
        "  FROM stage_work_sessions s WHERE s.progress_id = p.id)"
        " FROM stage_progress p JOIN preset_stages ps ON ps.id = p.stage_id WHERE p.id = ?",
        now, *progress);
    if (ts.step()) {
      char key[64];
      // st still holds the order row, so the key is the order number plus the stage's two-digit
      // place; for the third stage it ends in "-03". snprintf cuts the key at 63 characters.
      std::snprintf(key, sizeof key, "%s-%02lld", st.text(0).c_str(),
                    static_cast<long long>(ts.i64(1)));
      card["current_task"] = {{"id", *progress},
                              {"key", key},
                              {"status", ts.text(0)},
                              {"is_blocked", ts.i64(4) > 0},
                              {"todos_done", ts.i64(2)},
                              {"todos_total", ts.i64(3)},
                              {"documents_count", 0},
                              {"is_running", !ts.is_null(5)},
                              {"worked_seconds", ts.i64(6)}};
    }
  }
  return card;
}

}  // namespace kelvane::production
