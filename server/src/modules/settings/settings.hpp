// Company settings other modules read (orders handed over from quotes read the
// advance threshold; new members take the company currency).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"

namespace kelvane::settings {

void install_routes(App& app);

// "PLN" until the owner chooses another.
std::string company_currency(db::Connection& db, std::int64_t company_id);
// The advance required before production, in percent of the gross amount; nullopt: none.
std::optional<int> advance_required_percent(db::Connection& db, std::int64_t company_id);

}  // namespace kelvane::settings
