// Company-wide production monitoring: figures, orders needing a decision, occupancy,
// timeliness, issues, money to settle, recent events, deadlines and a timeline.
//
// Rules: an order is overdue when its deadline day has passed; delayed when overdue or a
// planned stage end has passed; at risk when due within 3 days with stages left; blocked
// when it has an open issue of type "blocker"; in production when a stage is running.
#include <algorithm>
#include <ctime>

#include "core/http/validate.hpp"
#include "modules/orders/money.hpp"
#include "production.hpp"

namespace kelvane::production {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Whole days from one YYYY-MM-DD string to another, read as UTC midnights. The result is negative
// when to comes first, and 0 when either string is shorter than ten characters.
long day_diff(const std::string& from, const std::string& to) {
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

// One active order with the facts dashboard derives for it. timeliness starts as on_track and is
// overwritten only when the order is delayed or at risk.
struct Row {
  std::int64_t id = 0;
  std::string number, title, priority, customer;
  std::optional<std::string> start, deadline;
  std::optional<std::int64_t> preset, stage;
  json current_stage;
  int progress = 0;
  long days_overdue = 0, days_left = 0;
  bool overdue = false, blocked = false, running = false, late_stage = false;
  std::string timeliness = "on_track";
};

// The compact form of an order used in the attention list.
json order_brief(const Row& r) {
  return {{"id", r.id},
          {"title", r.title},
          {"order_number", r.number},
          {"priority", r.priority},
          {"customer_name", r.customer},
          {"current_stage", r.current_stage},
          {"progress", r.progress},
          {"days_overdue", r.days_overdue},
          {"timeliness", r.timeliness}};
}

// Builds the monitoring answer. One query loads the company's active orders, optionally limited to
// one preset, and derives lateness for each. The KPIs, attention list, upcoming deadlines,
// timeline and per-preset stage boards all come from those rows. Issues, money, monthly
// completions and stage occupancy come from separate queries that use the same preset filter.
Response dashboard(Context& ctx) {
  auto& conn = ctx.db();
  const auto company = ctx.company_id();
  const auto now = clock_now();
  const auto today = local_date(now);
  std::optional<std::int64_t> preset;
  // The preset filter is optional, and an empty value means all presets. stoll accepts leading
  // digits, so the existence check below is what rejects unknown ids.
  if (auto q = ctx.req.query.find("preset"); q != ctx.req.query.end() && !q->second.empty()) {
    try {
      preset = std::stoll(q->second);
    } catch (const std::exception&) {
      throw ApiError::field("preset", "preset-not-found");
    }
    auto ps =
        conn.query("SELECT 1 FROM stage_presets WHERE id = ? AND company_id = ?", *preset, company);
    if (!ps.step()) throw ApiError::field("preset", "preset-not-found");
  }
  std::vector<Row> rows;
  // Only active orders are loaded, so on-hold orders appear in no list built from rows. preset is
  // bound twice so that NULL turns the filter off.
  auto st = conn.query(
      "SELECT o.id, o.order_number, o.title, o.priority,"
      " coalesce(o.snapshot_customer_name, ''), o.start_date, o.deadline, o.stage_preset_id,"
      " o.current_stage_id, coalesce(ps.label, d.name), d.color,"
      " EXISTS (SELECT 1 FROM production_issues i WHERE i.order_id = o.id AND i.type = 'blocker'"
      "  AND i.status != 'resolved'),"
      " EXISTS (SELECT 1 FROM stage_work_sessions s WHERE s.order_id = o.id"
      "  AND s.ended_at IS NULL),"
      " EXISTS (SELECT 1 FROM stage_progress p WHERE p.order_id = o.id AND p.status != 'done'"
      "  AND p.planned_end_date < ?)"
      " FROM orders o LEFT JOIN preset_stages ps ON ps.id = o.current_stage_id"
      " LEFT JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE o.company_id = ? AND o.status = 'active' AND (? IS NULL OR o.stage_preset_id = ?)"
      " ORDER BY o.deadline IS NULL, o.deadline, o.id",
      today, company, preset, preset);
  while (st.step()) {
    Row r;
    r.id = st.i64(0);
    r.number = st.text(1);
    r.title = st.text(2);
    r.priority = st.text(3);
    r.customer = st.text(4);
    r.start = st.opt_text(5);
    r.deadline = st.opt_text(6);
    r.preset = st.opt_i64(7);
    r.stage = st.opt_i64(8);
    r.current_stage = st.is_null(9) ? json() : json{{"name", st.text(9)}, {"color", st.text(10)}};
    r.blocked = st.boolean(11);
    r.running = st.boolean(12);
    r.late_stage = st.boolean(13);
    r.progress = progress_percent(conn, r.id, r.preset);
    if (r.deadline) {
      // Example: a deadline two days ahead gives diff 2, so days_left is 2 and the order is not
      // overdue. A deadline three days past gives diff -3, so days_overdue is 3 and days_left is
      // 0.
      const auto diff = day_diff(today, *r.deadline);
      r.overdue = diff < 0;
      r.days_overdue = r.overdue ? -diff : 0;
      r.days_left = std::max(0L, diff);
    }
    // delayed takes precedence over at_risk. at_risk needs a deadline within 3 days and progress
    // under 100.
    if (r.overdue || r.late_stage)
      r.timeliness = "delayed";
    else if (r.deadline && r.days_left <= 3 && r.progress < 100)
      r.timeliness = "at_risk";
    rows.push_back(std::move(r));
  }
  json kpis = {{"active_orders", rows.size()}};
  int in_production = 0, overdue = 0, blocked = 0;
  json timeliness = {{"on_track", 0}, {"at_risk", 0}, {"delayed", 0}};
  for (const auto& r : rows) {
    // Each bool adds 0 or 1.
    in_production += r.running;
    overdue += r.overdue;
    blocked += r.blocked;
    timeliness[r.timeliness] = timeliness[r.timeliness].get<int>() + 1;
  }
  kpis["in_production_orders"] = in_production;
  kpis["overdue_orders"] = overdue;
  kpis["blocked_orders"] = blocked;
  // The second sum adds 1 for each issue whose severity is high or critical.
  auto is = conn.query(
      "SELECT count(*), coalesce(sum(severity IN ('high', 'critical')), 0) FROM production_issues i"
      " JOIN orders o ON o.id = i.order_id WHERE i.company_id = ? AND i.status != 'resolved'"
      " AND (? IS NULL OR o.stage_preset_id = ?)",
      company, preset, preset);
  is.step();
  kpis["open_issues"] = is.i64(0);
  kpis["high_issues"] = is.i64(1);
  // Each order's paid amount is clamped to between 0 and its total before summing. A total of 100
  // with 150 paid counts as 100, and -20 paid counts as 0. This money query also covers on-hold
  // and awaiting-advance orders.
  auto ms = conn.query(
      "SELECT coalesce(sum(final_total), 0), coalesce(sum(min(max(paid_amount, 0), final_total)), "
      "0)"
      " FROM orders WHERE company_id = ? AND status IN ('active', 'on_hold', 'awaiting_advance')"
      " AND (? IS NULL OR stage_preset_id = ?)",
      company, preset, preset);
  ms.step();
  const auto billed = ms.i64(0), paid = ms.i64(1);
  kpis["billed_total"] = orders::money::format_amount(billed);
  kpis["paid_total"] = orders::money::format_amount(paid);
  kpis["unpaid_total"] = orders::money::format_amount(billed - paid);
  // Completions are matched by the local year and month of completed_at against the first seven
  // characters of today.
  auto cs = conn.query(
      "SELECT count(*) FROM orders WHERE company_id = ? AND status = 'completed'"
      " AND strftime('%Y-%m', completed_at, 'unixepoch', 'localtime') = ?"
      " AND (? IS NULL OR stage_preset_id = ?)",
      company, today.substr(0, 7), preset, preset);
  cs.step();
  kpis["completed_this_month"] = cs.i64(0);

  json presets = json::array();
  auto ps = conn.query(
      "SELECT id, name, color FROM stage_presets WHERE company_id = ?"
      " ORDER BY is_default DESC, name, id",
      company);
  while (ps.step())
    presets.push_back({{"id", ps.i64(0)}, {"name", ps.text(1)}, {"color", ps.text(2)}});

  // Needing a decision: late, blocked or at risk; the most delayed first.
  std::vector<const Row*> attention;
  for (const auto& r : rows)
    if (r.timeliness != "on_track" || r.blocked) attention.push_back(&r);
  // stable_sort keeps the deadline order from the query among orders with equal days_overdue; at
  // most 12 are sent.
  std::stable_sort(attention.begin(), attention.end(),
                   [](const Row* a, const Row* b) { return a->days_overdue > b->days_overdue; });
  json attention_json = json::array();
  for (std::size_t i = 0; i < attention.size() && i < 12; ++i)
    attention_json.push_back(order_brief(*attention[i]));

  json by_stage = json::array();
  // The LEFT JOIN makes a stage with no active orders report 0. Final and cancelled stages are
  // left out.
  auto bs = conn.query(
      "SELECT ps.id, coalesce(ps.label, d.name), d.color, count(o.id) FROM preset_stages ps"
      " JOIN stage_definitions d ON d.id = ps.definition_id"
      " JOIN stage_presets p ON p.id = ps.preset_id"
      " LEFT JOIN orders o ON o.current_stage_id = ps.id AND o.status = 'active'"
      " WHERE p.company_id = ? AND d.is_final = 0 AND d.is_cancelled = 0"
      " AND (? IS NULL OR p.id = ?)"
      " GROUP BY ps.id ORDER BY p.is_default DESC, p.id, ps.sort_order, ps.id",
      company, preset, preset);
  while (bs.step())
    by_stage.push_back({{"stage_id", bs.i64(0)},
                        {"name", bs.text(1)},
                        {"color", bs.text(2)},
                        {"count", bs.i64(3)}});

  json recent_issues = json::array();
  auto ri = conn.query(
      "SELECT i.id, i.title, i.severity, i.order_id, o.order_number, coalesce(ps.label, d.name),"
      " i.type FROM production_issues i JOIN orders o ON o.id = i.order_id"
      " LEFT JOIN stage_progress p ON p.id = i.progress_id"
      " LEFT JOIN preset_stages ps ON ps.id = p.stage_id"
      " LEFT JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE i.company_id = ? AND i.status != 'resolved' AND (? IS NULL OR o.stage_preset_id = ?)"
      " ORDER BY CASE i.severity WHEN 'critical' THEN 0 WHEN 'high' THEN 1 WHEN 'medium' THEN 2"
      " ELSE 3 END, i.id DESC LIMIT 10",
      company, preset, preset);
  while (ri.step())
    recent_issues.push_back({{"id", ri.i64(0)},
                             {"title", ri.text(1)},
                             {"severity", ri.text(2)},
                             {"order_id", ri.i64(3)},
                             {"order_number", ri.text(4)},
                             {"stage_name", ri.opt_text(5) ? json(*ri.opt_text(5)) : json()},
                             {"type", ri.text(6)},
                             {"type_label", ri.text(6)}});

  json upcoming = json::array();
  json timeline = json::array();
  for (const auto& r : rows) {
    // Rows are already in deadline order, so these are the first 10 orders that are not overdue
    // and are due within 14 days.
    if (r.deadline && !r.overdue && r.days_left <= 14 && upcoming.size() < 10)
      upcoming.push_back({{"id", r.id},
                          {"title", r.title},
                          {"order_number", r.number},
                          {"customer_name", r.customer},
                          {"current_stage", r.current_stage},
                          {"progress", r.progress},
                          {"deadline", *r.deadline},
                          {"days_left", r.days_left}});
    // The timeline takes the first 60 rows in deadline order, with orders without a deadline last.
    if (timeline.size() < 60)
      timeline.push_back({{"id", r.id},
                          {"title", r.title},
                          {"order_number", r.number},
                          {"start_date", r.start ? json(*r.start) : json()},
                          {"deadline", r.deadline ? json(*r.deadline) : json()},
                          {"progress", r.progress},
                          {"is_overdue", r.overdue},
                          {"days_overdue", r.days_overdue},
                          {"days_left", r.days_left},
                          {"current_stage", r.current_stage}});
  }

  json stage_boards = json::array();
  for (const auto& p : presets) {
    if (preset && p["id"].get<std::int64_t>() != *preset) continue;
    json stages = json::array();
    auto ss = conn.query(
        "SELECT ps.id, coalesce(ps.label, d.name), d.color FROM preset_stages ps"
        " JOIN stage_definitions d ON d.id = ps.definition_id"
        " WHERE ps.preset_id = ? AND d.is_final = 0 AND d.is_cancelled = 0"
        " ORDER BY ps.sort_order, ps.id",
        p["id"].get<std::int64_t>());
    while (ss.step()) {
      json orders = json::array();
      for (const auto& r : rows)
        if (r.stage && *r.stage == ss.i64(0))
          orders.push_back({{"id", r.id},
                            {"title", r.title},
                            {"order_number", r.number},
                            {"progress", r.progress}});
      stages.push_back({{"stage_id", ss.i64(0)},
                        {"name", ss.text(1)},
                        {"color", ss.text(2)},
                        {"count", orders.size()},
                        {"orders", orders}});
    }
    stage_boards.push_back(
        {{"preset_id", p["id"]}, {"preset_name", p["name"]}, {"stages", stages}});
  }

  json events = events_json(conn, company, std::nullopt, 15);
  // The currency is fixed in the answer and is not read from any order.
  return Response::json({{"currency", "PLN"},
                         {"generated_at", db::iso_time(now)},
                         {"kpis", kpis},
                         {"presets", presets},
                         {"timeliness", timeliness},
                         {"attention_orders", attention_json},
                         {"by_stage", by_stage},
                         {"recent_issues", recent_issues},
                         {"recent_events", events},
                         {"upcoming_deadlines", upcoming},
                         {"timeline", timeline},
                         {"stage_boards", stage_boards}});
}

}  // namespace

void install_dashboard_routes(App& app) {
  app.router.get("companies/orders/production-dashboard", http::guard::company("orders", "view"),
                 dashboard);
}

}  // namespace kelvane::production
