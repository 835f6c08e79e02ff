// The boards widget of the dashboard: boards and tickets, flagged, due this week,
// overdue, and the boards with the latest activity.
#include "boards.hpp"
#include "core/db/db.hpp"
#include "modules/dashboard/dashboard.hpp"

namespace kelvane::boards {
namespace {

// Gets all counts from one aggregate row. The numbered ?1 parameter lets one bound company id
// serve both places. "Due this week" runs from today to the coming Sunday; 'weekday 0' leaves a
// Sunday unchanged. Overdue counts every card dated before today, whatever its section. NULL due
// dates add nothing to either sum, and COALESCE gives 0 when the company has no cards.
json kanban_activity(http::Context& ctx) {
  auto& db = ctx.db();
  const auto company = ctx.company_id();
  auto c = db.query(
      "SELECT (SELECT COUNT(*) FROM boards WHERE company_id = ?1),"
      " COUNT(*), COALESCE(SUM(is_flagged), 0),"
      " COALESCE(SUM(due_date >= date('now', 'localtime') AND due_date <="
      "   date('now', 'localtime', 'weekday 0')), 0),"
      " COALESCE(SUM(due_date < date('now', 'localtime')), 0)"
      " FROM board_cards WHERE company_id = ?1",
      company);
  // An aggregate query always returns exactly one row, so the result of step is not checked.
  c.step();
  json recent = json::array();
  // Lists the five boards most recently touched through updated_at, breaking ties by the higher
  // id.
  auto st = db.query(
      "SELECT id, title, updated_at FROM boards WHERE company_id = ? ORDER BY updated_at DESC, id"
      " DESC LIMIT 5",
      company);
  while (st.step())
    recent.push_back(
        {{"id", st.i64(0)}, {"title", st.text(1)}, {"updated_at", db::iso_time(st.i64(2))}});
  return {{"total_boards", c.i64(0)},  {"total_cards", c.i64(1)},
          {"flagged_cards", c.i64(2)}, {"cards_due_this_week", c.i64(3)},
          {"overdue_cards", c.i64(4)}, {"recent_boards", std::move(recent)}};
}

// Registers the widget under the key "kanban_activity" and ties it to the ("boards", "view") pair,
// the same pair the media download route uses.
const modules::dashboard::SectionRegistration dashboard_section{
    {"kanban_activity", {"boards", "view"}, kanban_activity}};

}  // namespace
}  // namespace kelvane::boards
