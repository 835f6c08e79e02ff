/*
 * Works out how many units of one machine are free over a window. bookings_of gathers every
 * reservation and internal usage that holds units and overlaps the window, and peak_load clips
 * each to the window and sweeps its start and end edges to find the highest simultaneous quantity.
 * free_units subtracts that peak from the capacity the caller passes. Nothing is cached, so each
 * call queries the database again.
 */
#include "availability.hpp"

#include <algorithm>
#include <utility>

namespace kelvane::renting {

std::int64_t peak_load(std::vector<Booking> bookings, std::int64_t from, std::int64_t to) {
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  edges.reserve(bookings.size() * 2);
  for (const auto& b : bookings) {
    // Clipping to the window keeps load outside it from counting: a booking from 8 to 12 of 2
    // units, seen through a window from 10 to 14, becomes edges (10, +2) and (12, −2), and one
    // that ends at or before `from` is skipped.
    const auto s = std::max(b.start, from);
    const auto e = std::min(b.end, to);
    if (s >= e) continue;
    edges.emplace_back(s, b.quantity);
    edges.emplace_back(e, -b.quantity);
  }
  // At equal times ends come first: a booking ending at 10:00 frees its units for one
  // starting at 10:00.
  std::sort(edges.begin(), edges.end());
  // Both start at zero, so with no bookings the peak is 0 and every unit is free.
  std::int64_t load = 0, peak = 0;
  for (const auto& [t, q] : edges) {
    load += q;
    peak = std::max(peak, load);
  }
  return peak;
}

std::vector<Booking> bookings_of(db::Connection& conn, std::int64_t equipment_id, std::int64_t from,
                                 std::int64_t to, Exclude exclude) {
  std::vector<Booking> out;
  // `rental_start < to AND rental_end > from` is the half-open overlap test; the `id <> ?` leaves
  // out the one row named in `exclude`.
  auto r = conn.query(
      "SELECT rental_start, rental_end, quantity FROM renting_reservations WHERE equipment_id = ? "
      "AND status IN ('pending', 'confirmed', 'in_progress') AND rental_start < ? AND "
      "rental_end > ? AND id <> ?",
      equipment_id, to, from, exclude.reservation_id);
  while (r.step()) out.push_back({r.i64(0), r.i64(1), r.i64(2)});
  auto u = conn.query(
      "SELECT starts_at, ends_at, quantity FROM renting_internal_usages WHERE equipment_id = ? "
      "AND status IN ('scheduled', 'in_progress') AND starts_at < ? AND ends_at > ? AND id <> ?",
      equipment_id, to, from, exclude.usage_id);
  while (u.step()) out.push_back({u.i64(0), u.i64(1), u.i64(2)});
  return out;
}

std::int64_t free_units(db::Connection& conn, std::int64_t equipment_id, std::int64_t capacity,
                        std::int64_t from, std::int64_t to, Exclude exclude) {
  // Capacity 3 against a peak of 4 gives −1.
  return capacity - peak_load(bookings_of(conn, equipment_id, from, to, exclude), from, to);
}

}  // namespace kelvane::renting
