// Shared pieces of the sign-in flows.
#include "core/auth/auth.hpp"
#include "modules/auth/flows.hpp"

namespace kelvane::modules::auth_routes {

// Returns the peer address the request reports. The rate-limit keys of the reset, sign-in and
// invitation flows are built from it.
std::string ip_of(const Context& ctx) {
  return ctx.req.remote_address;
}

// Throws a 429 whose error body maps the given field to a one-item list, e.g. {"email":
// ["too-many-attempts"]}. Being noreturn, callers can use it as the whole body of an if.
[[noreturn]] void too_many(const std::string& field) {
  json errors = {{field, {"too-many-attempts"}}};
  throw ApiError(429, "too-many-attempts", errors);
}

// Opens a session tagged with the client address and user-agent. It records the company as the
// user's last one only when one is given. The user is loaded after that update, so the answer
// reflects it. A missing company becomes JSON null. Both callers run it inside their own
// transaction.
json sign_in_answer(Context& ctx, std::int64_t user_id, std::optional<std::int64_t> company_id) {
  auto& db = ctx.db();
  auto session =
      auth::create_session(db, user_id, ip_of(ctx), ctx.req.header("user-agent"), db::now());
  if (company_id)
    db.exec("UPDATE users SET last_company_id = ? WHERE id = ?", *company_id, user_id);
  auto user = auth::load_user(db, user_id);
  return {{"user", auth::user_json(db, *user)},
          {"api_token", session.token},
          {"company_id", company_id ? json(*company_id) : json(nullptr)}};
}

// Only the first failing password rule is reported. The confirmation is compared separately, so
// both fields can carry errors. For example, "short" against "shirt" gives
// password-must-be-at-least-8-characters and the mismatch code.
void check_password_pair(FieldErrors& e, const std::string& password,
                         const std::string& confirmation, const std::string& mismatch_code) {
  if (password.empty())
    e.add("password", "password-is-required");
  else if (http::utf8_length(password) > 255)
    e.add("password", "password-exceeds-maximum-length");
  else if (http::utf8_length(password) < 8)
    e.add("password", "password-must-be-at-least-8-characters");
  else if (auth::has_surrounding_space(password))
    e.add("password", "password-must-not-start-or-end-with-a-space");
  if (password != confirmation) e.add("password_confirmation", mismatch_code);
}

}  // namespace kelvane::modules::auth_routes
