/*
 * Turns a raw page message into a Message, running the cheap checks first so the work on the text
 * stays bounded. Size is checked first, then nesting depth by one linear scan, then JSON parsing
 * without exceptions. The launch key is checked next, and only then the command and its arguments.
 */
#include "bridge/message.hpp"

#include <sodium.h>

namespace kelvane::bridge {

// Brackets inside strings are skipped by tracking quotes and backslash escapes. Unmatched closers
// are ignored so depth never goes below zero. Syntax is not checked here: "[[" gives 2.
std::size_t json_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > kMaxDepth) return kMaxDepth + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::variant<Message, Refused> parse_message(std::string_view body, std::string_view launch_key) {
  if (body.size() > kMaxMessage) return Refused{"host call too large"};
  if (json_depth(body) > kMaxDepth) return Refused{"host call nested too deeply"};
  // With exceptions off, bad syntax gives a discarded value rather than a throw.
  auto msg = nlohmann::json::parse(body, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return Refused{"malformed host call"};

  auto key = msg.find("key");
  if (key == msg.end() || !key->is_string()) return Refused{"invalid launch key"};
  const auto& given = key->get_ref<const std::string&>();
  if (launch_key.empty() || given.size() != launch_key.size() ||
      sodium_memcmp(given.data(), launch_key.data(), launch_key.size()) != 0)
    return Refused{"invalid launch key"};

  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return Refused{"malformed host call"};
  Message out{given, cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = msg.find("args"); args != msg.end()) {
    // An array or string as args is refused; when args is absent the empty object set above stays.
    if (!args->is_object() && !args->is_null()) return Refused{"invalid arguments for " + out.cmd};
    out.args = std::move(*args);
  }
  return out;
}

}  // namespace kelvane::bridge
