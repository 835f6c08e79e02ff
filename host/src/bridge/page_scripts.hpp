// The script injected into our own pages before any page script runs.
#pragma once
#include <string>
#include <string_view>

namespace kelvane::bridge {
// `transport` is a JS expression yielding function(message) -> Promise<reply text>.
std::string page_script(std::string_view key_hex, std::string_view transport);
}  // namespace kelvane::bridge
