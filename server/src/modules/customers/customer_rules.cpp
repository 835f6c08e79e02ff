/*
 * Checks customer form bodies through FieldReader and returns the errors instead of throwing them.
 * validate_customer fills each text field from a table of key, limit and member pointer,
 * upper-cases country, demands a company name or a person's first or last name depending on
 * is_company, and sanitises notes only when the body has them. validate_notes wraps one value as a
 * notes body so the same rich_text limits apply, and turns the thrown error into its message.
 */
#include "customer_rules.hpp"

#include <nlohmann/json.hpp>

#include "core/http/field_reader.hpp"

namespace kelvane::customers {
namespace {

struct TextField {
  const char* key;
  std::size_t max;  // characters
  std::optional<std::string> CustomerInput::*member;
};

const TextField kTextFields[] = {
    {"first_name", 255, &CustomerInput::first_name},
    {"last_name", 255, &CustomerInput::last_name},
    {"name", 255, &CustomerInput::name},
    {"phone_code", 3, &CustomerInput::phone_code},
    {"phone", 20, &CustomerInput::phone},
    {"address", 255, &CustomerInput::address},
    {"zip_code", 20, &CustomerInput::zip_code},
    {"city", 255, &CustomerInput::city},
    {"country", 2, &CustomerInput::country},
    {"vat_id", 50, &CustomerInput::vat_id},
    {"regon_id", 50, &CustomerInput::regon_id},
};

}  // namespace

std::optional<std::string> validate_notes(const nlohmann::json& value,
                                          std::optional<std::string>& out) {
  const nlohmann::json body = {{"notes", value}};
  http::FieldReader r(body, "customer");
  out = r.rich_text("notes", kNotesMaxLength, kNotesMaxBytes);
  if (r.ok()) return std::nullopt;
  try {
    r.throw_if_any();
  } catch (const http::ApiError& e) {
    return e.message();
  }
  return std::nullopt;
}

Validated validate_customer(const nlohmann::json& body) {
  http::FieldReader r(body, "customer");
  Validated v;
  auto& in = v.input;
  // A body that is not an object is reported under is_company, which also skips the name rule
  // below.
  if (!r.is_object()) r.add("is_company", "customer-is-company-must-be-boolean");
  if (auto company = r.flag("is_company")) in.is_company = *company ? 1 : 0;
  for (const auto& f : kTextFields) in.*(f.member) = r.text(f.key, f.max);
  in.email = r.email("email", 255);
  if (in.country) {
    // Casting through unsigned char keeps std::toupper defined for bytes above 127; "pl" becomes
    // "PL".
    for (auto& c : *in.country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (r.is_object() && !r.has_error("is_company")) {
    if (in.is_company == 1)
      r.require_one_of({"name"}, "customer-company-name-is-required");
    else
      r.require_one_of({"first_name", "last_name"}, "customer-first-or-last-name-is-required");
  }
  // has_notes tells a body without notes apart from one that sends notes as null.
  if (r.has("notes")) {
    in.has_notes = true;
    in.notes = r.rich_text("notes", kNotesMaxLength, kNotesMaxBytes);
  }
  v.errors = r.errors();
  return v;
}

}  // namespace kelvane::customers
