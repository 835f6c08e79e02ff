#pragma once
// The bill of a rental, in minor units of the offer's currency.
//
// Hourly-only offers charge every begun hour of real time the machine is out (a night
// across the autumn clock change is one hour longer). With a daily price, whole days
// are counted on the wall clock, so 08:00 to 08:00 is one day on either clock change;
// the hours past the last whole day cost the hourly rate, at most one daily price.
// `days` shown is the number of begun wall-clock days, at least one.
#include <cstdint>
#include <optional>

namespace kelvane::renting {

struct Rates {
  std::int64_t per_hour = 0;            // minor units
  std::optional<std::int64_t> per_day;  // minor units; none or 0: hourly only
  std::optional<std::int64_t> deposit;  // minor units
};

struct Bill {
  std::int64_t hours = 0;  // begun real hours
  std::int64_t days = 1;   // begun wall-clock days
  std::int64_t base_price = 0;
  std::int64_t discount_amount = 0;
  std::int64_t final_price = 0;
  std::int64_t deposit_amount = 0;
};

// `start` < `end`, UTC seconds; `quantity` ≥ 1.
Bill bill_of(std::int64_t start, std::int64_t end, std::int64_t quantity, const Rates& rates);

}  // namespace kelvane::renting
