#pragma once
// Production tracking of orders (stage progress, work sessions, checklists, issues,
// comments, the event log) and the company's production board and monitoring.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::production {

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// The one clock of tracking: the server's, or a fixed time set by the test hooks.
std::int64_t clock_now();
void set_clock(std::optional<std::int64_t> epoch_seconds);

// The local calendar day of a time, "YYYY-MM-DD".
std::string local_date(std::int64_t epoch_seconds);

// The order of the company as tracking needs it; 404 "order-not-found" otherwise.
struct OrderRow {
  std::int64_t id = 0;
  std::string title, status, order_number;
  std::optional<std::int64_t> preset, stage;
};
OrderRow load_order(db::Connection& conn, std::int64_t company_id, std::int64_t order_id);

// Creates the missing progress records of the order's group stages.
void ensure_progress(db::Connection& conn, std::int64_t company_id, const OrderRow& order);
// The progress record of the order at a stage (after ensure_progress).
std::optional<std::int64_t> progress_at(db::Connection& conn, std::int64_t order_id,
                                        std::int64_t stage_id);

// What keeps a stage from being finished: open checklist points and open blocker issues.
json stage_blockers(db::Connection& conn, std::int64_t progress_id);

// Tracking: the status a stage takes from an action, or nullopt when not allowed.
// Statuses: pending, in_progress (running), paused, rework, done.
std::optional<std::string> tracking_next(const std::string& status, const std::string& action);
// Applies an allowed action at `now` for `user_id` (sessions opened and closed).
void apply_tracking(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                    std::int64_t progress_id, const std::string& action, std::int64_t user_id,
                    std::int64_t now);
// Leaving a stage stops its running clock (it becomes paused).
void stop_running(db::Connection& conn, std::int64_t progress_id, std::int64_t now);

// Who may work on the order: order editors, the order's and the stage's people.
bool can_work(http::Context& ctx, std::int64_t order_id, std::optional<std::int64_t> progress_id);
bool can_force(http::Context& ctx);

// Writes an entry of the order's event log and publishes ".production.updated" on the
// company's and the order's channel once the request succeeds.
void record_event(http::Context& ctx, const OrderRow& order, const std::string& action,
                  const json& details);

// The order's production record (stages, figures, issues).
json production_json(db::Connection& conn, std::int64_t company_id, const OrderRow& order,
                     std::int64_t now);
json events_json(db::Connection& conn, std::int64_t company_id,
                 std::optional<std::int64_t> order_id, int limit);
std::string user_name(db::Connection& conn, std::optional<std::int64_t> user_id);
// Done ordinary stages of the order in percent of its ordinary stages.
int progress_percent(db::Connection& conn, std::int64_t order_id,
                     std::optional<std::int64_t> preset);

void install_tracking_routes(App& app);
void install_board_routes(App& app);
void install_dashboard_routes(App& app);

}  // namespace kelvane::production
