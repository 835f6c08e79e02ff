// Reading JSON bodies field by field: a missing field is empty, a field of the
// wrong type is a field error (never an exception that ends in a 500).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/message.hpp"

namespace kelvane::http {

// "" when absent or null; `<field>` gets "invalid-type" when not a string.
std::string get_string(const json& body, const std::string& field, FieldErrors& errors);
std::optional<std::string> get_optional_string(const json& body, const std::string& field,
                                               FieldErrors& errors);
// `fallback` when absent or null.
bool get_bool(const json& body, const std::string& field, bool fallback, FieldErrors& errors);
// nullopt when absent or null; integers only (a numeric string is accepted).
std::optional<std::int64_t> get_int(const json& body, const std::string& field,
                                    FieldErrors& errors);

std::string trim(std::string_view s);
std::string to_lower(std::string_view s);  // ASCII
std::size_t utf8_length(std::string_view s);

}  // namespace kelvane::http
