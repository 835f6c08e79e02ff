/*
 * Reads typed fields out of a parsed JSON body and records a field error instead of throwing when
 * a value has the wrong type. It also holds small text helpers. Each getter gives the same
 * "absent" result for a missing key and for an explicit null, so callers treat the two alike.
 */
#include "core/http/validate.hpp"

#include "core/text/fold.hpp"

namespace kelvane::http {

std::string get_string(const json& body, const std::string& field, FieldErrors& errors) {
  return get_optional_string(body, field, errors).value_or("");
}

std::optional<std::string> get_optional_string(const json& body, const std::string& field,
                                               FieldErrors& errors) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    errors.add(field, "invalid-type");
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool get_bool(const json& body, const std::string& field, bool fallback, FieldErrors& errors) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  // Integers 0 and 1 are accepted as false and true. Any other number, or a string such as "true",
  // is an error and yields the fallback.
  if (it->is_number_integer() && (it->get<std::int64_t>() == 0 || it->get<std::int64_t>() == 1)) {
    return it->get<std::int64_t>() == 1;
  }
  errors.add(field, "invalid-type");
  return fallback;
}

std::optional<std::int64_t> get_int(const json& body, const std::string& field,
                                    FieldErrors& errors) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    // At most 18 digits keeps the value below 10^18, inside int64, so stoll cannot throw. A sign,
    // a space or an empty string fails this test and becomes an error.
    if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos)
      return std::stoll(s);
  }
  errors.add(field, "invalid-type");
  return std::nullopt;
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t utf8_length(std::string_view s) {
  return text::utf8_length(s);
}

}  // namespace kelvane::http
