// Personal application settings and the company-wide currency and sales settings.
#include <map>

#include "core/app.hpp"
#include "modules/settings/settings.hpp"
#include "modules/settings/settings_rules.hpp"

namespace kelvane::settings {

namespace {

const char* kSettingsV1 = R"SQL(
CREATE TABLE company_settings (
  company_id INTEGER PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  default_currency TEXT NOT NULL DEFAULT 'PLN',
  advance_required_percent INTEGER CHECK (advance_required_percent BETWEEN 1 AND 100),
  updated_at INTEGER NOT NULL
);
)SQL";

const ModuleRegistration registration{Module{
    .name = "settings",
    .order = 10,
    .migrations = {{1, kSettingsV1}},
    .install = install_routes,
}};

}  // namespace
}  // namespace kelvane::settings
