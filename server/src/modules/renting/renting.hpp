#pragma once
// Machines for rent and sale, their reservations and the company's own use of them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::renting {

void install_equipment_routes(App& app);
void install_sale_routes(App& app);
void install_reservation_routes(App& app);
void install_usage_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// Money travels as decimal strings with two places ("120.00") and is stored in minor units.
json money_json(std::optional<std::int64_t> minor);
// A JSON amount (number or decimal string) in minor units: nullopt with `error` set to
// "must-be-a-number", "must-be-non-negative" or "exceeds-maximum-value" when it fails.
std::optional<std::int64_t> parse_money(const json& value, std::string& error);
inline constexpr std::int64_t kMaxMoney = 9'999'999'999;  // 99 999 999.99

// A machine of the caller's company with its status, capacity and offer, for the write
// routes; 404 `equipment-not-found` otherwise.
struct Machine {
  std::int64_t id = 0;
  std::string name;
  std::string status;
  std::int64_t quantity = 0;
  bool for_rent = false;
  bool manual_confirmation = false;
  std::int64_t price_per_hour = 0;
  std::optional<std::int64_t> price_per_day, deposit, min_hours, max_days;
  std::string currency;
};
Machine load_machine(http::Context& ctx, std::int64_t id);
// The whole machine record the screens read (prices, flags, stats, upcoming usages).
json machine_json(http::Context& ctx, std::int64_t id);

// "Imię Nazwisko" of a user, or null.
json user_name_json(db::Connection& conn, std::optional<std::int64_t> user_id);

// Cancels the pending and confirmed reservations and the scheduled internal usages of a
// machine (a sold machine), with a history entry for each reservation.
void cancel_open_bookings(http::Context& ctx, std::int64_t equipment_id, const std::string& reason);

// Reservation rows for the customer card's linked list.
const db::Table& reservations_rows();
// Appends a status history entry of a reservation.
void add_history(http::Context& ctx, std::int64_t reservation_id,
                 const std::optional<std::string>& old_status, const std::string& new_status,
                 const std::optional<std::string>& notes);

// [from, to) UTC of the calendar query's `start_date` and `end_date` (local days, the end
// day included); an unset end is open.
std::pair<std::int64_t, std::int64_t> calendar_range(const http::Request& req);
// Calendar events of the internal usages overlapping [from, to).
json usage_events(http::Context& ctx, std::int64_t from, std::int64_t to,
                  std::optional<std::int64_t> equipment_id);

}  // namespace kelvane::renting
