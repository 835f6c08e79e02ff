/*
 * Prices a rental from its UTC bounds, quantity and rates, counting hours on real elapsed time and
 * days on the local wall clock through to_local.
 */
#include "billing.hpp"

#include <algorithm>

#include "local_time.hpp"

namespace kelvane::renting {
namespace {
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  return a <= 0 ? 0 : (a + b - 1) / b;
}
}  // namespace

Bill bill_of(std::int64_t start, std::int64_t end, std::int64_t quantity, const Rates& rates) {
  Bill b;
  const std::int64_t real = std::max<std::int64_t>(0, end - start);
  const std::int64_t wall = std::max<std::int64_t>(0, to_local(end) - to_local(start));
  b.hours = std::max<std::int64_t>(1, ceil_div(real, kHour));
  b.days = std::max<std::int64_t>(1, ceil_div(wall, kDay));
  std::int64_t unit = 0;
  if (rates.per_day && *rates.per_day > 0) {
    const std::int64_t full_days = wall / kDay;
    const std::int64_t rest_hours = ceil_div(wall - full_days * kDay, kHour);
    // With a daily price of 100 and an hourly price of 10, 25 wall hours give one full day plus
    // one begun hour, so 100 + min(10, 100) = 110 per unit; 30 wall hours give 100 + min(60, 100)
    // = 160.
    unit = full_days * *rates.per_day + std::min(rest_hours * rates.per_hour, *rates.per_day);
  } else {
    unit = b.hours * rates.per_hour;
  }
  b.base_price = unit * quantity;
  b.discount_amount = 0;
  b.final_price = b.base_price - b.discount_amount;
  b.deposit_amount = rates.deposit.value_or(0);
  return b;
}

}  // namespace kelvane::renting
