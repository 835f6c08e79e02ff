// Semantic versions (2.0.0 precedence; build metadata ignored).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::update {

struct Version {
  std::string major, minor, patch;      // digit strings, no leading zeros
  std::vector<std::string> prerelease;  // dot-separated identifiers
};

// nullopt for anything that is not a valid semantic version.
std::optional<Version> parse_version(std::string_view s);
// <0, 0, >0 like strcmp.
int compare(const Version& a, const Version& b);
// True only when both parse and `offered` is strictly greater.
bool is_newer(std::string_view running, std::string_view offered);

}  // namespace kelvane::update
