#pragma once
// Stage kinds and their settings: unknown kinds count as generic; settings keep the
// kind's keys only, each the stored boolean or the kind's default.
#include <string>

#include "core/http/message.hpp"

namespace kelvane::stages {

std::string normalise_kind(const json& kind);
json normalise_settings(const std::string& kind, const json& settings);
bool is_valid_color(const std::string& color);

}  // namespace kelvane::stages
