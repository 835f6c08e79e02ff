#pragma once
// Turning an accepted version into an order (the route and the demo data use it).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quote_store.hpp"

namespace kelvane::quotes {

struct HandoffInput {
  std::int64_t preset_id = 0;
  std::string priority = "normal";
  std::string title;  // empty: the version's title
  std::string deadline;
  std::string notes;
  std::optional<std::string> measurement_scheduled_at;
};

// Inside the caller's transaction; checks are the caller's. Answers the order's id and number.
std::pair<std::int64_t, std::string> create_order(db::Connection& conn, std::int64_t company,
                                                  const VersionRef& v, const HandoffInput& h,
                                                  std::int64_t user_id);

}  // namespace kelvane::quotes
