// The one way modules send live events: publish(channel, event, payload) after
// their write has committed. Channel and event names are the catalog's; the
// helpers below build them so that no module spells a wire name by hand.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/live/protocol.hpp"

namespace kelvane::live {

class Publisher {
 public:
  virtual ~Publisher() = default;
  // `channel` is the wire name ("private-…"); the payload is serialised once
  // and the same frame goes to every subscriber. Never throws for a channel
  // without subscribers.
  virtual void publish(std::string_view channel, std::string_view event,
                       const nlohmann::json& payload) = 0;
};

// For handlers: publishes when live events run (the hub is absent in unit tests).
inline void publish(Publisher* publisher, std::string_view channel, std::string_view event,
                    const nlohmann::json& payload) {
  if (publisher) publisher->publish(channel, event, payload);
}

namespace channels {
inline std::string company_production(std::int64_t company_id) {
  return channel_wire_name({ChannelKind::company_production, company_id});
}
inline std::string order_production(std::int64_t order_id) {
  return channel_wire_name({ChannelKind::order_production, order_id});
}
inline std::string board(std::int64_t board_id) {
  return channel_wire_name({ChannelKind::board, board_id});
}
inline std::string conversation(std::int64_t conversation_id) {
  return channel_wire_name({ChannelKind::conversation, conversation_id});
}
inline std::string user_messages(std::int64_t user_id) {
  return channel_wire_name({ChannelKind::user_messages, user_id});
}
}  // namespace channels

// Event names exactly as the client binds them (with the leading dot).
namespace events {
inline constexpr std::string_view production_updated = ".production.updated";
inline constexpr std::string_view card_updated = ".card.updated";
inline constexpr std::string_view message_new = ".message.new";
inline constexpr std::string_view conversation_updated = ".conversation.updated";
}  // namespace events

}  // namespace kelvane::live
