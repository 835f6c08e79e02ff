#pragma once
// How many units of a machine are free in a time window. Capacity is the machine's
// `quantity_available`; reservations that are pending, confirmed or in progress and
// internal usages that are scheduled or in progress hold units. Intervals are
// half-open, so back-to-back bookings do not meet. The free count is the capacity less
// the peak load inside the window (a sweep over the bookings' edges), not the sum of
// every overlapping booking.
#include <cstdint>
#include <vector>

#include "core/db/db.hpp"

namespace kelvane::renting {

struct Booking {
  std::int64_t start, end, quantity;
};

// Peak simultaneous quantity of `bookings` inside [from, to).
std::int64_t peak_load(std::vector<Booking> bookings, std::int64_t from, std::int64_t to);

struct Exclude {
  std::int64_t reservation_id = 0;
  std::int64_t usage_id = 0;
};

// The bookings of machine `equipment_id` overlapping [from, to).
std::vector<Booking> bookings_of(db::Connection& conn, std::int64_t equipment_id, std::int64_t from,
                                 std::int64_t to, Exclude exclude = {});

// Capacity less the peak load; may be negative when already overbooked.
std::int64_t free_units(db::Connection& conn, std::int64_t equipment_id, std::int64_t capacity,
                        std::int64_t from, std::int64_t to, Exclude exclude = {});

}  // namespace kelvane::renting
