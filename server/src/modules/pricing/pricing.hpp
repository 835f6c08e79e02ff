#pragma once
// Price lists with versions, price search, calculations and the estimate engine.
// Decimal values are stored as INTEGER ten-thousandths ("_e4" columns) and
// handled as money::Decimal in code; nothing passes through binary floats.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/db/search.hpp"
#include "core/money/money.hpp"

namespace kelvane::pricing {

void install_price_list_routes(App& app);
void install_version_routes(App& app);
void install_search_routes(App& app);
void install_calculation_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);
// A calculation from an API body (demo data); throws ApiError on invalid input.
std::int64_t seed_calculation(db::Connection& conn, std::int64_t company_id, std::int64_t user_id,
                              const json& body);

// e4 storage <-> Decimal.
inline money::Decimal from_e4(std::int64_t v) {
  return money::Decimal::from_units(v, 4);
}
inline std::optional<std::int64_t> to_e4(const std::optional<money::Decimal>& d) {
  if (!d) return std::nullopt;
  return d->to_units(4, money::Rounding::half_up);
}
json e4_json(const std::optional<std::int64_t>& v);

// Units of `currency` one euro buys at the stored reference rates; nullopt when unknown.
std::optional<money::Decimal> per_euro(db::Connection& conn, const std::string& currency);

// The company-keyed text index of "Find a price" (over price_search).
const db::TextIndex& price_text_index();
// The company-keyed text index of the calculations list.
const db::TextIndex& calculations_text_index();

}  // namespace kelvane::pricing
