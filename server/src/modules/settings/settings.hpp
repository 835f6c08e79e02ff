// Company settings other modules read (orders handed over from quotes read the
// advance threshold; new members take the company currency).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app.hpp"

namespace kelvane::settings {

void install_routes(App& app);
void install_logo_routes(App& app);

// "PLN" until the owner chooses another.
std::string company_currency(db::Connection& db, std::int64_t company_id);
// The advance required before production, in percent of the gross amount; nullopt: none.
std::optional<int> advance_required_percent(db::Connection& db, std::int64_t company_id);

// The company's logo files (stored names) and whether documents print it by default.
struct CompanyLogo {
  std::optional<std::string> light, dark;
  bool show_by_default = true;
};
CompanyLogo company_logo(db::Connection& db, std::int64_t company_id);
// The API path of a variant ("light" or "dark"); empty when it is not uploaded.
std::string logo_url(const CompanyLogo& logo, const std::string& variant);
// The content of the logo printed on paper: the light one, else the dark one; empty when
// there is none or it cannot be read.
std::string document_logo_bytes(const App& app, db::Connection& db, std::int64_t company_id);
std::filesystem::path logo_dir(const App& app);

// GET companies/settings.
json company_settings_json(db::Connection& db, std::int64_t company_id);

}  // namespace kelvane::settings
