// Signing in (by e-mail, or by company code and login), session verification
// and signing out.
#include "core/auth/attempts.hpp"
#include "core/auth/auth.hpp"
#include "core/live/channel_access.hpp"
#include "core/text/email.hpp"
#include "modules/auth/flows.hpp"

namespace kelvane::modules::auth_routes {
namespace {

// 10 wrong passwords per account in 15 minutes (after which only client addresses
// that have not failed on it are heard), 30 per client address.
constexpr auth::AttemptLimiter::SignInLimits kSignInLimits{10, 30, kAttemptWindow};

// The company to open after an e-mail sign-in: the last one used if still open to the user, else
// the first.
std::optional<std::int64_t> default_company(db::Connection& db, std::int64_t user_id) {
  auto st = db.query(
      "SELECT m.company_id FROM memberships m JOIN users u ON u.id = m.user_id"
      " WHERE m.user_id = ? AND m.is_suspended = 0"
      " ORDER BY (m.company_id = u.last_company_id) DESC, m.company_id LIMIT 1",
      user_id);
  if (st.step()) return st.i64(0);
  return std::nullopt;
}

Response login(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = http::trim(http::get_string(body, "email", e));
  std::string password = http::get_string(body, "password", e);
  std::string code = http::to_lower(http::trim(http::get_string(body, "company_code", e)));
  std::string login = http::to_lower(http::trim(http::get_string(body, "login", e)));
  bool by_login =
      !code.empty() || !login.empty() || (email.empty() && body.contains("company_code"));
  if (by_login) {
    if (code.empty())
      e.add("company_code", "company-code-is-required");
    else if (http::utf8_length(code) > 32)
      e.add("company_code", "company-code-exceeds-maximum-length");
    if (login.empty())
      e.add("login", "login-is-required");
    else if (http::utf8_length(login) > 64)
      e.add("login", "login-exceeds-maximum-length");
  } else {
    if (email.empty())
      e.add("email", "email-is-required");
    else if (http::utf8_length(email) > 255)
      e.add("email", "email-exceeds-maximum-length");
    else if (!text::is_valid_email(email))
      e.add("email", "invalid-email-format");
  }
  if (password.empty())
    e.add("password", "password-is-required");
  else if (http::utf8_length(password) > 255)
    e.add("password", "password-exceeds-maximum-length");
  else if (http::utf8_length(password) < 8)
    e.add("password", "password-must-be-at-least-8-characters");
  e.throw_if_any();

  // Counted before the password is checked, so parallel guesses cannot pass the limit together.
  auto now = db::now();
  const std::string account =
      by_login ? "login:" + code + "/" + login : "email:" + text::normalize_email(email);
  auto& limiter = auth::attempt_limiter();
  if (!limiter.reserve_sign_in(account, ip_of(ctx), kSignInLimits, now)) too_many("authentication");

  auto& db = ctx.db();
  std::int64_t user_id = 0;
  std::string hash;
  std::optional<std::int64_t> company_id;
  bool suspended = false;
  if (by_login) {
    {
      auto st = db.query("SELECT id FROM companies WHERE login_code = ?", code);
      if (!st.step()) throw ApiError::field("company_code", "company-code-is-invalid");
      company_id = st.i64(0);
    }
    auto st = db.query(
        "SELECT u.id, u.password_hash, m.is_suspended FROM memberships m JOIN users u ON u.id = "
        "m.user_id"
        " WHERE m.company_id = ? AND u.login = ? AND u.is_active = 1",
        *company_id, login);
    if (st.step()) {
      user_id = st.i64(0);
      hash = st.text(1);
      suspended = st.boolean(2);
    }
  } else {
    auto st =
        db.query("SELECT id, password_hash FROM users WHERE email = ? AND is_active = 1", email);
    if (st.step()) {
      user_id = st.i64(0);
      hash = st.text(1);
    }
  }
  // An unknown account (or one without a password yet) costs the same hashing
  // time and gets the same answer as a wrong password.
  bool right = user_id != 0 && !hash.empty() ? auth::verify_password(hash, password)
                                             : auth::verify_dummy_password(password);
  if (!right) throw ApiError::field("authentication", "invalid-credentials");
  limiter.sign_in_succeeded(account, ip_of(ctx));
  if (suspended) throw ApiError::field("authentication", "company-access-suspended");
  if (!by_login) company_id = default_company(db, user_id);
  db::Transaction tx(db);
  auto answer = sign_in_answer(ctx, user_id, company_id);
  tx.commit();
  return Response::json(answer);
}

Response verify_session(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::get_string(body, "api_token", e);
  if (token.empty()) {
    const auto& h = ctx.req.header("authorization");
    if (h.rfind("Bearer ", 0) == 0) token = h.substr(7);
  }
  auto& db = ctx.db();
  auto user = auth::user_by_token(db, token, db::now());
  if (!user) throw ApiError(401, "unauthenticated", json{{"api_token", {"invalid-token"}}});
  return Response::json(auth::user_json(db, *user));
}

Response logout(Context& ctx) {
  auth::revoke_session(ctx.db(), ctx.user->session_id);
  live::end_session_subscriptions(ctx.app.hub, {ctx.user->session_id});
  return Response::json({{"message", "signed-out"}});
}

}  // namespace

void install_sign_in_routes(App& app) {
  auto& r = app.router;
  r.post("auth/login", guard::open(), login);
  r.post("auth/verify-session", guard::open(), verify_session);
  r.post("auth/logout", guard::signed_in_any(), logout);
}

}  // namespace kelvane::modules::auth_routes
