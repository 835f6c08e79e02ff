// The "quotes and requests" widget of the dashboard: the quotes' figures and those of
// the work requests and their offers.
#include "modules/dashboard/dashboard.hpp"
#include "modules/work_requests/work_requests.hpp"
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
  json out = work_requests::dashboard_figures(ctx);
  out["total_quotes"] = st.i64(0);
  out["active_quotes"] = st.i64(1);
  out["archived_quotes"] = st.i64(2);
  return out;
}

const modules::dashboard::SectionRegistration dashboard_section{
    {"quotes_and_requests", {"quotes", "view"}, quotes_and_requests}};

}  // namespace
}  // namespace kelvane::quotes
