#pragma once

#include "core/app.hpp"

namespace kelvane::broadcasting {

// Company channels: active, not suspended members; user channels: that user only.
// Order, board and conversation channels are opened by their own modules.
void register_channel_rules();
void install_routes(App& app);

// POST test-hooks/live/publish exists only with KELVANE_TEST_HOOKS=1.
bool test_hooks_enabled();

}  // namespace kelvane::broadcasting
