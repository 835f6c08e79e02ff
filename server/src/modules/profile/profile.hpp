#pragma once

#include <optional>
#include <string>

#include "core/app.hpp"

namespace kelvane::profile {

void install_routes(App& app);

// Input checks shared by the handlers and their unit tests. Each adds
// kebab-case codes to `errors` under the field's name.
struct CompanyInput {
  std::string name;
  std::optional<std::string> street, number, postal_code, city, country, vat_country_code, vat_id;
};
CompanyInput read_company(const json& body, http::FieldErrors& errors);

// "Kamień & Syn sp. z o.o." -> "kamie-syn-sp-z-o-o"; never empty.
std::string slug_base(const std::string& name);

}  // namespace kelvane::profile
