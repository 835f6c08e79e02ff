#pragma once

#include "core/app.hpp"

namespace kelvane::shortcuts {

void install_routes(App& app);

// The list a user starts with (and gets back on reset).
json default_shortcuts();

}  // namespace kelvane::shortcuts
