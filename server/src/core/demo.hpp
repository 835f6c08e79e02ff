#pragma once

#include <string>

#include "core/app.hpp"

namespace kelvane {

// Seeds the demo workshop into an empty database (no company yet); answers
// false when there was data already. Each module adds its own demo data.
bool seed_demo(App& app, const std::string& password);

// Creates an invitation (a new person, or an activation of an account that has
// no password yet) and puts its mail in the outbox. Answers the code.
std::string create_invitation(db::Connection& db, std::int64_t company_id, const std::string& email,
                              std::optional<std::int64_t> role_id, const std::string& first_name,
                              const std::string& last_name, std::int64_t valid_seconds);

}  // namespace kelvane
