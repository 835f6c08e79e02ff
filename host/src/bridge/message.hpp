// One page call as it arrives from the page bridge: {"key", "cmd", "args"}.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/capability.hpp"

namespace kelvane::bridge {

// Host calls carry a handful of flat arguments; anything nested deeper than
// this is refused before a JSON value is built.
inline constexpr std::size_t kMaxDepth = 16;

struct Message {
  std::string key;  // already checked against the launch key
  std::string cmd;
  nlohmann::json args;  // an object ({} when the call had none), or null
};

// The deepest nesting of arrays and objects in `text` (strings skipped), or
// kMaxDepth + 1 as soon as that is exceeded. Linear, no recursion.
std::size_t json_depth(std::string_view text);

// Checks, in order: size, nesting depth, JSON syntax, the launch key (compared
// in constant time) and only then `cmd` and `args`, so a call without the key
// is refused before its arguments are looked at.
std::variant<Message, Refused> parse_message(std::string_view body, std::string_view launch_key);

}  // namespace kelvane::bridge
