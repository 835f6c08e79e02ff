#pragma once
// Validation of the customer body sent by the create and update forms.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/http/message.hpp"

namespace kelvane::customers {

constexpr std::size_t kNotesMaxLength = 15000;
// Markup around the text is not counted, but a note's stored HTML is still bounded.
constexpr std::size_t kNotesMaxBytes = 256 * 1024;

struct CustomerInput {
  int is_company = 0;
  std::optional<std::string> first_name, last_name, name, email, phone_code, phone, address,
      zip_code, city, country, vat_id, regon_id;
  bool has_notes = false;            // notes were part of the body
  std::optional<std::string> notes;  // sanitised
};

struct Validated {
  CustomerInput input;
  http::FieldErrors errors;
};

// Every text field: null or a string; empty or blank strings become null, others are
// trimmed. Limits count characters, not bytes.
Validated validate_customer(const nlohmann::json& body);

// Validates and sanitises a notes value (null or a string); returns the error code or
// nullopt, writing the sanitised text to out.
std::optional<std::string> validate_notes(const nlohmann::json& value,
                                          std::optional<std::string>& out);

}  // namespace kelvane::customers
