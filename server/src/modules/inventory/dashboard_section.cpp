// The warehouse widget of the dashboard: items by status and kind, and their value.
#include "core/money/decimal.hpp"
#include "inventory.hpp"
#include "modules/dashboard/dashboard.hpp"

namespace kelvane::inventory {
namespace {

// SUM over a comparison counts the rows where it holds; COALESCE turns the NULL sums of a company
// with no items into 0.
json inventory_overview(http::Context& ctx) {
  auto& db = ctx.db();
  auto st = db.query(
      "SELECT COUNT(*), COALESCE(SUM(status = 'available'), 0), COALESCE(SUM(status = "
      "'assigned'), 0), COALESCE(SUM(status = 'for_sale'), 0), COALESCE(SUM(status = "
      "'damaged'), 0), COALESCE(SUM(kind = 'material'), 0), COALESCE(SUM(kind = 'recovery'), 0) "
      "FROM inventory_items WHERE company_id = ?",
      ctx.company_id());
  // An aggregate without GROUP BY always returns one row, so the result of step is not checked.
  st.step();
  money::Decimal value;
  auto v = db.query(
      "SELECT quantity, estimated_price FROM inventory_items WHERE company_id = ? AND "
      "estimated_price IS NOT NULL",
      ctx.company_id());
  // Summed exactly in Decimal; rows whose quantity or price does not parse are skipped. For
  // example, 14 × 189.00 adds 2646.00.
  while (v.step()) {
    auto q = money::Decimal::parse(v.text(0)), p = money::Decimal::parse(v.text(1));
    if (q && p) value += *q * *p;
  }
  // The currency is fixed to PLN and active_listings is always 0.
  return {{"value_currency", "PLN"}, {"total_items", st.i64(0)},
          {"available", st.i64(1)},  {"assigned", st.i64(2)},
          {"for_sale", st.i64(3)},   {"damaged", st.i64(4)},
          {"materials", st.i64(5)},  {"recoveries", st.i64(6)},
          {"active_listings", 0},    {"total_estimated_value", value.round(2).to_json()}};
}

const modules::dashboard::SectionRegistration dashboard_section{
    {"inventory_overview", {"inventory", "view"}, inventory_overview}};

}  // namespace
}  // namespace kelvane::inventory
