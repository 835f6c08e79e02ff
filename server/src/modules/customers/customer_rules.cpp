#include "customer_rules.hpp"

#include <nlohmann/json.hpp>

#include "core/text/fold.hpp"
#include "core/text/rich_text.hpp"

namespace kelvane::customers {
namespace {

struct TextField {
  const char* key;   // body field
  const char* code;  // kebab-case name in the error codes
  std::size_t max;
  std::optional<std::string> CustomerInput::*member;
};

const TextField kTextFields[] = {
    {"first_name", "first-name", 255, &CustomerInput::first_name},
    {"last_name", "last-name", 255, &CustomerInput::last_name},
    {"name", "name", 255, &CustomerInput::name},
    {"email", "email", 255, &CustomerInput::email},
    {"phone_code", "phone-code", 3, &CustomerInput::phone_code},
    {"phone", "phone", 20, &CustomerInput::phone},
    {"address", "address", 255, &CustomerInput::address},
    {"zip_code", "zip-code", 20, &CustomerInput::zip_code},
    {"city", "city", 255, &CustomerInput::city},
    {"country", "country", 2, &CustomerInput::country},
    {"vat_id", "vat-id", 50, &CustomerInput::vat_id},
    {"regon_id", "regon-id", 50, &CustomerInput::regon_id},
};

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool is_valid_email(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  for (char c : email)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '(' || c == ')' ||
        c == ',' || c == ';' || c == ':' || c == '"' || c == '[' || c == ']' || c == '\\')
      return false;
  const std::string local = email.substr(0, at);
  const std::string domain = email.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
    return false;
  const auto dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 2 > domain.size()) return false;
  if (domain.front() == '.' || domain.front() == '-' || domain.find("..") != std::string::npos)
    return false;
  return true;
}

std::optional<std::string> validate_notes(const nlohmann::json& value,
                                          std::optional<std::string>& out) {
  out.reset();
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) return "customer-notes-must-be-a-string";
  const auto& raw = value.get_ref<const std::string&>();
  if (raw.size() > kNotesMaxBytes) return "customer-notes-exceeds-maximum-length";
  std::string clean = text::sanitize_rich_text(raw);
  if (text::rich_text_length(clean) > kNotesMaxLength)
    return "customer-notes-exceeds-maximum-length";
  if (!trim(clean).empty()) out = std::move(clean);
  return std::nullopt;
}

Validated validate_customer(const nlohmann::json& body) {
  Validated v;
  auto& in = v.input;
  auto add = [&](const std::string& field, std::string code) {
    v.errors[field].push_back(std::move(code));
  };
  if (!body.is_object()) {
    add("is_company", "customer-is-company-must-be-boolean");
    return v;
  }
  if (auto it = body.find("is_company"); it != body.end() && !it->is_null()) {
    if (it->is_boolean()) {
      in.is_company = it->get<bool>() ? 1 : 0;
    } else if (it->is_number_integer() && (*it == 0 || *it == 1)) {
      in.is_company = it->get<int>();
    } else if (it->is_string() && (*it == "0" || *it == "1")) {
      in.is_company = *it == "1" ? 1 : 0;
    } else {
      add("is_company", "customer-is-company-must-be-boolean");
    }
  }
  for (const auto& f : kTextFields) {
    auto it = body.find(f.key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) {
      add(f.key, std::string("customer-") + f.code + "-must-be-a-string");
      continue;
    }
    std::string value = trim(it->get<std::string>());
    if (value.empty()) continue;
    if (text::utf8_length(value) > f.max) {
      add(f.key, std::string("customer-") + f.code + "-exceeds-maximum-length");
      continue;
    }
    in.*(f.member) = std::move(value);
  }
  if (in.email && !v.errors.contains("email") && !is_valid_email(*in.email))
    add("email", "customer-email-must-be-a-valid-email-address");
  if (in.country) {
    for (auto& c : *in.country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (!v.errors.contains("is_company")) {
    if (in.is_company == 1 && !in.name && !v.errors.contains("name"))
      add("name", "customer-company-name-is-required");
    if (in.is_company == 0 && !in.first_name && !in.last_name && !v.errors.contains("first_name") &&
        !v.errors.contains("last_name"))
      add("first_name", "customer-first-or-last-name-is-required");
  }
  if (auto it = body.find("notes"); it != body.end()) {
    in.has_notes = true;
    if (auto code = validate_notes(*it, in.notes)) add("notes", *code);
  }
  return v;
}

std::string display_name(const CustomerInput& c) {
  if (c.is_company == 1 && c.name) return *c.name;
  std::string out = c.first_name.value_or("");
  if (c.last_name) out += (out.empty() ? "" : " ") + *c.last_name;
  return out;
}

}  // namespace kelvane::customers
