// The "quotes and requests" widget of the dashboard. Work requests and offers have no
// module in this server yet, so their figures are zero.
#include "modules/dashboard/dashboard.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

json quotes_and_requests(http::Context& ctx) {
  auto st = ctx.db().query(
      "SELECT COUNT(*), COALESCE(SUM(is_archived = 0 AND status NOT IN ('accepted', 'canceled',"
      " 'rejected', 'expired')), 0), COALESCE(SUM(is_archived), 0) FROM quotes"
      " WHERE company_id = ?",
      ctx.company_id());
  st.step();
  return {{"total_quotes", st.i64(0)},    {"active_quotes", st.i64(1)},
          {"archived_quotes", st.i64(2)}, {"total_work_requests", 0},
          {"open_work_requests", 0},      {"pending_offers_sent", 0},
          {"pending_offers_received", 0}};
}

const modules::dashboard::SectionRegistration dashboard_section{
    {"quotes_and_requests", {"quotes", "view"}, quotes_and_requests}};

}  // namespace
}  // namespace kelvane::quotes
