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

// The company logo on documents (stored file names) and the default of printing it.
const char* kSettingsV2 = R"SQL(
ALTER TABLE company_settings ADD COLUMN logo_light TEXT;
ALTER TABLE company_settings ADD COLUMN logo_dark TEXT;
ALTER TABLE company_settings ADD COLUMN documents_show_logo INTEGER NOT NULL DEFAULT 1;
)SQL";

const ModuleRegistration registration{Module{
    .name = "settings",
    .order = 10,
    .migrations = {{1, kSettingsV1}, {2, kSettingsV2}},
    .install =
        [](App& app) {
          install_routes(app);
          install_logo_routes(app);
        },
}};

}  // namespace
}  // namespace kelvane::settings
