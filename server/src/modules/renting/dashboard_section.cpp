// The rentals widget of the dashboard.
#include "local_time.hpp"
#include "modules/dashboard/dashboard.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

json renting_overview(http::Context& ctx) {
  auto& conn = ctx.db();
  const auto now = db::now();
  // Dividing local seconds by 86400 gives the local day number; mapped back through from_local, it
  // bounds today in UTC, so a day across a clock change can be 23 or 25 hours.
  const auto local_day = to_local(now) / 86400;
  const auto day_start = from_local(local_day * 86400);
  const auto day_end = from_local((local_day + 1) * 86400);
  const auto date = format_date(local_day);
  // Keeps the first eight characters of today's formatted date and appends `01`, which gives the
  // first of the month when the date reads YYYY-MM-DD; it is then turned into UTC seconds like the
  // day bounds.
  const auto month_start = from_local(*parse_date(date.substr(0, 8) + "01") * 86400);
  // `starting_today` counts pending reservations too, but `ending_today` counts only confirmed and
  // in-progress ones. Monthly revenue sums completed reservations that ended since the month
  // began, including any with a later end date.
  auto st = conn.query(
      "SELECT COALESCE(SUM(status = 'in_progress'), 0), COALESCE(SUM(status = 'pending'), 0), "
      "COALESCE(SUM(status = 'confirmed'), 0), "
      "COALESCE(SUM(status IN ('pending', 'confirmed', 'in_progress') AND rental_start >= ? AND "
      "rental_start < ?), 0), "
      "COALESCE(SUM(status IN ('confirmed', 'in_progress') AND rental_end >= ? AND rental_end < "
      "?), 0), "
      "COALESCE(SUM(CASE WHEN status = 'completed' AND rental_end >= ? THEN final_price ELSE 0 "
      "END), 0) FROM renting_reservations WHERE company_id = ?",
      day_start, day_end, day_start, day_end, month_start, ctx.company_id());
  st.step();
  // Total equipment leaves out sold machines.
  auto eq = conn.query(
      "SELECT COALESCE(SUM(status = 'active'), 0), COALESCE(SUM(status <> 'sold'), 0) FROM "
      "renting_equipment WHERE company_id = ?",
      ctx.company_id());
  eq.step();
  return {{"revenue_currency", "PLN"},
          {"active_rentals", st.i64(0)},
          {"pending_reservations", st.i64(1)},
          {"confirmed_reservations", st.i64(2)},
          {"starting_today", st.i64(3)},
          {"ending_today", st.i64(4)},
          {"active_equipment", eq.i64(0)},
          {"total_equipment", eq.i64(1)},
          {"monthly_revenue", money_json(st.i64(5))}};
}

// Registered during static initialisation, under the renting view permission.
const modules::dashboard::SectionRegistration dashboard_section{
    {"renting_overview", {"renting", "view"}, renting_overview}};

}  // namespace
}  // namespace kelvane::renting
