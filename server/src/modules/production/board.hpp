#pragma once
// The board card of an order, shared by the board and the monitoring answers.
#include <cstdint>

#include "production.hpp"

namespace kelvane::production {

json card_json(http::Context& ctx, std::int64_t order_id, std::int64_t now);

}  // namespace kelvane::production
