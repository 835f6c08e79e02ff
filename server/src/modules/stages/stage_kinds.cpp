/*
 * Converts client-supplied stage kinds and settings into their stored form, and checks stage
 * colors. normalise_settings builds a new object from the kind's default table, so only that
 * kind's keys are kept. For example, kind "measurement" with settings {"require_photo": true, "x":
 * 1, "allow_extra_entries": "no"} gives require_all_items true, require_photo true and
 * allow_extra_entries true. The string "no" falls back to the default, and "x" is dropped.
 */
#include "stage_kinds.hpp"

#include <utility>
#include <vector>

namespace kelvane::stages {
namespace {

using Defaults = std::vector<std::pair<const char*, bool>>;

const Defaults& defaults_of(const std::string& kind) {
  static const Defaults generic{{"show_measurement", false}};
  static const Defaults measurement{
      {"require_all_items", true}, {"require_photo", false}, {"allow_extra_entries", true}};
  static const Defaults production{{"require_measurement", false}};
  if (kind == "measurement") return measurement;
  if (kind == "production") return production;
  return generic;
}

}  // namespace

std::string normalise_kind(const json& kind) {
  if (kind.is_string()) {
    const auto k = kind.get<std::string>();
    if (k == "measurement" || k == "production") return k;
  }
  return "generic";
}

json normalise_settings(const std::string& kind, const json& settings) {
  json out = json::object();
  for (const auto& [key, fallback] : defaults_of(kind)) {
    const bool stored =
        settings.is_object() && settings.contains(key) && settings[key].is_boolean();
    out[key] = stored ? settings[key].get<bool>() : fallback;
  }
  return out;
}

bool is_valid_color(const std::string& color) {
  // Only "#" followed by six hex digits passes, in either case: "#0ea5E9" is valid, while "#FFF"
  // and "0EA5E9F" are not.
  if (color.size() != 7 || color[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(color[i]))) return false;
  return true;
}

}  // namespace kelvane::stages
