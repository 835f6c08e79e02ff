/*
 * Implements the network-free pieces of the protocol: validating socket ids and channel names,
 * making random socket ids, signing private channels with HMAC-SHA256 and checking those
 * signatures, parsing and building the catalog's private channel names, checking the upgrade
 * target, and building outgoing JSON frames. verify_channel_auth recomputes the value with
 * sign_channel and compares the two in constant time. parse_private_channel and channel_wire_name
 * convert in both directions for positive ids. Every outgoing frame is serialised through dump.
 */
#include "core/live/protocol.hpp"

#include <sodium.h>

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace kelvane::live {
namespace {

// Invalid UTF-8 is replaced rather than thrown: a frame must always be sendable.
std::string dump(const nlohmann::json& j) {
  // Indent -1 gives compact output. ensure_ascii=false keeps non-ASCII text as raw UTF-8. The
  // replace handler puts U+FFFD in place of each invalid sequence instead of throwing.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An empty run is rejected, so "12." and ".5" are not valid socket ids.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Positive decimal id without sign or leading zero that fits in int64.
std::optional<std::int64_t> parse_id(std::string_view s) {
  // At most 18 digits means at most 999999999999999999, which is below the int64 maximum (about
  // 9.22e18), so from_chars cannot overflow. Rejecting a leading zero also rejects "0" and "007",
  // so each id has exactly one spelling.
  if (!all_digits(s) || s.size() > 18 || s.front() == '0') return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size() || v <= 0) return std::nullopt;
  return v;
}

bool consume_prefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool consume_suffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// Uses libsodium's incremental HMAC-SHA256 with the whole secret as the key.
std::string hmac_hex(std::string_view secret, std::string_view message) {
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_final(&st, mac.data());
  // The state holds material derived from the secret, so it is wiped before it goes out of scope.
  sodium_memzero(&st, sizeof st);
  // sodium_bin2hex writes a terminating NUL, so the buffer needs 32*2+1 = 65 bytes. pop_back then
  // leaves the 64 hex characters.
  std::string hex(mac.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
  hex.pop_back();
  return hex;
}

// Value of one query parameter (no percent-decoding needed for the numbers we read).
std::optional<std::string_view> query_param(std::string_view query, std::string_view name) {
  // Walks the "&"-separated pairs, and the first pair with this name wins. For "a=1&protocol=7"
  // and the name "protocol", it returns "7". A bare "protocol" gives an empty value, and an absent
  // name gives nullopt.
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    auto eq = part.find('=');
    if (part.substr(0, eq) == name)
      return eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

bool is_valid_socket_id(std::string_view socket_id) {
  // find returns the first dot, so "1.2.3" fails because "2.3" is not all digits.
  auto dot = socket_id.find('.');
  if (dot == std::string_view::npos || socket_id.size() > 41) return false;
  return all_digits(socket_id.substr(0, dot)) && all_digits(socket_id.substr(dot + 1));
}

bool is_valid_channel_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxChannelNameLength) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '=' || c == '@' || c == ',' || c == '.' || c == ';';
    if (!ok) return false;
  }
  return true;
}

std::string make_socket_id() {
  // Two random parts below 10^9 keep the id short and within the client's pattern.
  std::uint32_t a = randombytes_uniform(1'000'000'000u);
  std::uint32_t b = randombytes_uniform(1'000'000'000u);
  return std::to_string(a) + "." + std::to_string(b);
}

std::string sign_channel(std::string_view key, std::string_view secret, std::string_view socket_id,
                         std::string_view channel) {
  std::string message;
  message.reserve(socket_id.size() + 1 + channel.size());
  // For socket "1.2" and channel "private-board.5", the HMAC input is "1.2:private-board.5" and
  // the result is "key:" followed by 64 hex characters.
  message.append(socket_id).append(":").append(channel);
  std::string out(key);
  out += ':';
  out += hmac_hex(secret, message);
  return out;
}

bool verify_channel_auth(std::string_view key, std::string_view secret, std::string_view socket_id,
                         std::string_view channel, std::string_view auth) {
  std::string expected = sign_channel(key, secret, socket_id, channel);
  // sodium_memcmp compares a fixed number of bytes, so strings of different lengths are rejected
  // first. Its time does not depend on where the bytes differ.
  if (auth.size() != expected.size()) return false;
  return sodium_memcmp(expected.data(), auth.data(), expected.size()) == 0;
}

std::optional<ChannelRef> parse_private_channel(std::string_view name) {
  // The name is validated before "private-" is stripped, so the length limit applies to the full
  // wire name.
  if (!is_valid_channel_name(name) || !consume_prefix(name, "private-")) return std::nullopt;
  // "private-encrypted-…" and presence channels fall through as unknown names.
  struct Shape {
    std::string_view prefix, suffix;
    ChannelKind kind;
  };
  static constexpr std::array<Shape, kChannelKindCount> shapes{{
      {"company.", ".production", ChannelKind::company_production},
      {"order.", ".production", ChannelKind::order_production},
      {"board.", "", ChannelKind::board},
      {"conversation.", "", ChannelKind::conversation},
      {"user.", ".messages", ChannelKind::user_messages},
  }};
  for (const auto& shape : shapes) {
    // Each shape starts from a fresh copy, because consume_prefix may already have shortened rest
    // before the suffix check fails.
    std::string_view rest = name;
    if (!consume_prefix(rest, shape.prefix) || !consume_suffix(rest, shape.suffix)) continue;
    // "private-order.42.production" fails the company prefix, then the order shape leaves "42" and
    // parses as 42. "private-board.5.x" leaves "5.x", which fails parse_id, so it ends as nullopt.
    if (auto id = parse_id(rest)) return ChannelRef{shape.kind, *id};
  }
  return std::nullopt;
}

std::string channel_wire_name(const ChannelRef& ref) {
  std::string id = std::to_string(ref.id);
  switch (ref.kind) {
    case ChannelKind::company_production:
      return "private-company." + id + ".production";
    case ChannelKind::order_production:
      return "private-order." + id + ".production";
    case ChannelKind::board:
      return "private-board." + id;
    case ChannelKind::conversation:
      return "private-conversation." + id;
    case ChannelKind::user_messages:
      return "private-user." + id + ".messages";
  }
  // A kind outside the enumerators yields an empty string.
  return {};
}

std::optional<HandshakeError> check_handshake_target(std::string_view target,
                                                     std::string_view app_key) {
  std::string_view path = target, query;
  if (auto q = target.find('?'); q != std::string_view::npos) {
    path = target.substr(0, q);
    query = target.substr(q + 1);
  }
  // The path must equal "/app/" plus the key exactly, so a trailing slash fails.
  if (!consume_prefix(path, "/app/") || path != app_key)
    return HandshakeError{ErrorCode::app_does_not_exist, "Application does not exist"};
  auto protocol = query_param(query, "protocol");
  // The comparison is against the string "7", so "07" is refused.
  if (!protocol || *protocol != std::to_string(kProtocolVersion))
    return HandshakeError{ErrorCode::unsupported_protocol, "Unsupported protocol version"};
  return std::nullopt;
}

std::string encode_event(std::string_view event, std::string_view channel,
                         std::string_view data_json) {
  // data_json is stored as a JSON string, so the payload is encoded twice: "{}" goes out as
  // "\"{}\"". The channel key is left out when the channel is empty, as in connection_established.
  nlohmann::json frame{{"event", event}, {"data", data_json}};
  if (!channel.empty()) frame["channel"] = channel;
  return dump(frame);
}

std::string encode_connection_established(std::string_view socket_id) {
  nlohmann::json data{{"socket_id", socket_id}, {"activity_timeout", kActivityTimeoutSeconds}};
  return encode_event(wire::connection_established, {}, dump(data));
}

std::string encode_error(std::optional<int> code, std::string_view message) {
  nlohmann::json data{{"message", message}};
  data["code"] = code ? nlohmann::json(*code) : nlohmann::json(nullptr);
  // Here data stays a nested object, not the string that encode_event produces, and code is null
  // when none is given.
  return dump(nlohmann::json{{"event", wire::error}, {"data", data}});
}

std::string encode_pong() {
  return dump(nlohmann::json{{"event", wire::pong}, {"data", nlohmann::json::object()}});
}

std::string encode_subscription_succeeded(std::string_view channel) {
  return encode_event(wire::subscription_succeeded, channel, "{}");
}

std::string encode_subscription_error(std::string_view channel, int status,
                                      std::string_view message) {
  nlohmann::json data{{"type", "AuthError"}, {"error", message}, {"status", status}};
  return encode_event(wire::subscription_error, channel, dump(data));
}

}  // namespace kelvane::live
