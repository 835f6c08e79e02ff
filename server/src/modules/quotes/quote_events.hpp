#pragma once
// Live events of quotes: on the company's production channel, with the action name
// ("quote.created", "quote.status-changed", ...) the quote screens reload on.
#include <cstdint>
#include <string>

#include "core/http/context.hpp"
#include "core/live/publisher.hpp"

namespace kelvane::quotes {

inline void publish_quote_event(http::Context& ctx, std::int64_t quote_id,
                                const std::string& action) {
  ctx.publish(live::channels::company_production(ctx.company_id()),
              std::string(live::events::production_updated),
              {{"action", action}, {"quote_id", quote_id}});
}

}  // namespace kelvane::quotes
