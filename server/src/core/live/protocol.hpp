// Pusher protocol (version 7) pieces that need no network: names, signatures
// and the JSON frames the server sends. Everything here is pure and unit-tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::live {

inline constexpr int kProtocolVersion = 7;
// Seconds of silence after which the client pings; advertised at connect.
inline constexpr int kActivityTimeoutSeconds = 120;
inline constexpr std::size_t kMaxChannelNameLength = 164;

// Close and error codes of the protocol (4000-4099: do not reconnect with the
// same parameters, 4100-4199: reconnect after a back-off, 4200-4299: reconnect).
enum class ErrorCode : int {
  app_does_not_exist = 4001,
  unsupported_protocol = 4007,
  unauthorized = 4009,
  over_capacity = 4100,
  generic_reconnect = 4200,
  pong_not_received = 4201,
};

// Event names used by the server on the wire.
namespace wire {
inline constexpr std::string_view connection_established = "pusher:connection_established";
inline constexpr std::string_view error = "pusher:error";
inline constexpr std::string_view ping = "pusher:ping";
inline constexpr std::string_view pong = "pusher:pong";
inline constexpr std::string_view subscribe = "pusher:subscribe";
inline constexpr std::string_view unsubscribe = "pusher:unsubscribe";
inline constexpr std::string_view subscription_succeeded = "pusher_internal:subscription_succeeded";
inline constexpr std::string_view subscription_error = "pusher:subscription_error";
}  // namespace wire

// "<digits>.<digits>", as the protocol's clients send it back to the authoriser.
bool is_valid_socket_id(std::string_view socket_id);

// Channel names the protocol allows: 1-164 characters of [A-Za-z0-9_-=@,.;].
bool is_valid_channel_name(std::string_view name);

// Random socket id "<n>.<n>" (libsodium randomness).
std::string make_socket_id();

// The auth string for a private channel: "key:" + hex HMAC-SHA256(secret, "socket_id:channel").
std::string sign_channel(std::string_view key, std::string_view secret, std::string_view socket_id,
                         std::string_view channel);

// Constant-time check of an auth string sent in pusher:subscribe.
bool verify_channel_auth(std::string_view key, std::string_view secret, std::string_view socket_id,
                         std::string_view channel, std::string_view auth);

// Private channels of the catalog, parsed from their wire name ("private-" + name).
enum class ChannelKind {
  company_production,  // company.{id}.production
  order_production,    // order.{id}.production
  board,               // board.{id}
  conversation,        // conversation.{id}
  user_messages,       // user.{id}.messages
};
inline constexpr std::size_t kChannelKindCount = 5;

struct ChannelRef {
  ChannelKind kind;
  std::int64_t id;
  bool operator==(const ChannelRef&) const = default;
};

// Only the catalog's private channels parse; ids are positive decimal numbers
// without sign, leading zeros or overflow.
std::optional<ChannelRef> parse_private_channel(std::string_view wire_name);
std::string channel_wire_name(const ChannelRef& ref);

// Checks the websocket upgrade target "/app/{key}?protocol=7&...".
// Returns the error to report (then close), or nothing when it is acceptable.
struct HandshakeError {
  ErrorCode code;
  std::string message;
};
std::optional<HandshakeError> check_handshake_target(std::string_view target,
                                                     std::string_view app_key);

// Outgoing frames. `data_json` is a serialised JSON value; the protocol carries
// it as a JSON string inside the frame.
std::string encode_event(std::string_view event, std::string_view channel,
                         std::string_view data_json);
std::string encode_connection_established(std::string_view socket_id);
std::string encode_error(std::optional<int> code, std::string_view message);
std::string encode_pong();
std::string encode_subscription_succeeded(std::string_view channel);
std::string encode_subscription_error(std::string_view channel, int status,
                                      std::string_view message);

}  // namespace kelvane::live
