// Account security: sign-in address, password, sessions, recovery methods.
// The reset flow of the sign-in pages accepts emergency codes through the
// functions below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/app.hpp"

namespace kelvane::security {

void install_routes(App& app);

// True when `code` (as typed: any case, with or without the dash) is one of
// the user's unused emergency codes. Does not use it up.
bool emergency_code_matches(db::Connection& db, std::int64_t user_id, std::string_view code);
// Marks the matching unused code as used, inside the caller's transaction;
// false when none matched (a code works once).
bool consume_emergency_code(db::Connection& db, std::int64_t user_id, std::string_view code);
// Records that the password changed now (the reset and initial-password flows
// call this so the security summary shows the real date).
void note_password_changed(db::Connection& db, std::int64_t user_id);

}  // namespace kelvane::security
