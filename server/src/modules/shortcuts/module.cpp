// The user's shortcut menu per company. A small module kept as the pattern for
// others: module.cpp registers the migrations and the routes, routes.cpp holds
// the handlers. The folder is picked up by the build on its own.
#include "core/app.hpp"
#include "modules/shortcuts/shortcuts.hpp"

namespace kelvane::shortcuts {
namespace {

// Numbered and append-only: a change to the schema is a new entry.
const std::vector<db::Migration> kMigrations = {
    {1, R"SQL(
CREATE TABLE user_shortcuts (
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  shortcut_key TEXT NOT NULL,
  is_visible INTEGER NOT NULL,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (company_id, user_id, shortcut_key)
);
)SQL"},
};

const ModuleRegistration registration{Module{
    .name = "shortcuts",
    .order = 100,
    .migrations = kMigrations,
    .install = install_routes,
    .seed_demo = nullptr,
}};

}  // namespace
}  // namespace kelvane::shortcuts
