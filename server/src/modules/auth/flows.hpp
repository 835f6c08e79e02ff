// Pieces shared by the sign-in flows (sign-in, invitation sign-up, password
// reset, forced password change, push tokens). Internal to the auth module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/http/validate.hpp"

namespace kelvane::modules::auth_routes {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;
namespace guard = http::guard;

inline constexpr std::int64_t kAttemptWindow = 15 * 60;

std::string ip_of(const Context& ctx);
[[noreturn]] void too_many(const std::string& field);

// Opens a session and builds the answer of sign-in and sign-up.
json sign_in_answer(Context& ctx, std::int64_t user_id, std::optional<std::int64_t> company_id);

// The password and its confirmation of the sign-up and reset forms.
void check_password_pair(FieldErrors& e, const std::string& password,
                         const std::string& confirmation, const std::string& mismatch_code);

void install_sign_in_routes(App& app);
void install_sign_up_routes(App& app);
void install_password_reset_routes(App& app);
void install_initial_password_routes(App& app);
void install_push_token_routes(App& app);

}  // namespace kelvane::modules::auth_routes
