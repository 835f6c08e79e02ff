// Validation of the personal and company settings the settings page edits.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::settings {

// Interface languages the client speaks.
bool is_supported_language(std::string_view code);
// "de", "DE", "de-DE", "de_AT" → "de"; nullopt when unsupported.
std::optional<std::string> normalize_language(std::string_view input);

// ISO 4217 codes in use; input is upper-cased first.
std::optional<std::string> normalize_currency(std::string_view input);

bool is_valid_theme(std::string_view theme);

// IANA zone names known to this machine's time-zone database (the offered
// list always counts). The name is checked for shape before any file lookup.
bool is_valid_timezone(std::string_view zone);

// The advance threshold: an integer 1..100 (a whole float like 30.0 counts)
// or null. Answers the stored value or the error code.
struct AdvanceResult {
  std::optional<int> value;
  std::optional<std::string> error;
};
AdvanceResult parse_advance_percent(const nlohmann::json& value);

}  // namespace kelvane::settings
