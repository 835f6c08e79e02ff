// The customers widget of the dashboard: how many customers the company keeps,
// how many came in the last 30 days, and the newest few.
#include "customers.hpp"
#include "modules/dashboard/dashboard.hpp"

namespace kelvane::customers {
namespace {

// Thirty days in seconds, subtracted from db::now(), so created_at is compared in the same unit.
constexpr std::int64_t kThirtyDays = 30 * 24 * 60 * 60;
constexpr int kRecent = 5;

json customers_overview(http::Context& ctx) {
  auto& db = ctx.db();
  const auto company = ctx.company_id();
  // One pass gives all three counts: is_company is 0 or 1, so its sum counts companies, and
  // created_at >= ? yields 0 or 1 per row; COALESCE turns the NULL sums of a company with no
  // customers into 0.
  auto counts = db.query(
      "SELECT COUNT(*), COALESCE(SUM(is_company), 0), COALESCE(SUM(created_at >= ?), 0) "
      "FROM customers WHERE company_id = ?",
      db::now() - kThirtyDays, company);
  // An aggregate query without GROUP BY returns exactly one row, so the result of step is not
  // checked.
  counts.step();
  const auto total = counts.i64(0);
  const auto companies = counts.i64(1);
  json recent = json::array();
  // Newest first, with id DESC ordering customers that share a created_at.
  auto st = db.query(
      "SELECT id, sort_name, is_company, city, created_at FROM customers WHERE company_id = ? "
      "ORDER BY created_at DESC, id DESC LIMIT ?",
      company, kRecent);
  while (st.step()) {
    auto city = st.opt_text(3);
    recent.push_back({{"id", st.i64(0)},
                      {"name", st.opt_text(1).value_or("")},
                      {"is_company", st.i32(2) == 1},
                      {"city", city ? json(*city) : json(nullptr)},
                      {"created_at", db::iso_time(st.i64(4))}});
  }
  // individuals is derived as total minus companies.
  return {{"total_customers", total},
          {"companies", companies},
          {"individuals", total - companies},
          {"new_last_30_days", counts.i64(2)},
          {"recent_customers", std::move(recent)}};
}

const modules::dashboard::SectionRegistration dashboard_section{
    {"customers_overview", {"customers", "view"}, customers_overview}};

}  // namespace
}  // namespace kelvane::customers
