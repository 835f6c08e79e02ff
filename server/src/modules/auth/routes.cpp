// Sign-in, invitation sign-up, password reset, forced password change,
// session verification and push tokens.
#include <sodium.h>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "core/mail/outbox.hpp"
#include "modules/security/security.hpp"

namespace kelvane::modules::auth_routes {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;
namespace guard = http::guard;

namespace {

constexpr int kLoginFailuresPerAccount = 10;
constexpr int kLoginFailuresPerAddress = 30;
constexpr std::int64_t kAttemptWindow = 15 * 60;
constexpr int kCodeAttemptsPerRequest = 5;
constexpr int kCodeFailuresPerAddress = 30;
constexpr std::int64_t kResetCodeLifetime = 15 * 60;

std::string ip_of(const Context& ctx) {
  return ctx.req.remote_address;
}

[[noreturn]] void too_many(const std::string& field) {
  json errors = {{field, {"too-many-attempts"}}};
  throw ApiError(429, "too-many-attempts", errors);
}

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
    else if (!http::is_valid_email(email))
      e.add("email", "invalid-email-format");
  }
  if (password.empty())
    e.add("password", "password-is-required");
  else if (http::utf8_length(password) > 255)
    e.add("password", "password-exceeds-maximum-length");
  else if (http::utf8_length(password) < 8)
    e.add("password", "password-must-be-at-least-8-characters");
  e.throw_if_any();

  auto now = db::now();
  std::string account_key =
      by_login ? "login:" + code + "/" + login : "login:" + http::to_lower(email);
  std::string address_key = "login-ip:" + ip_of(ctx);
  auto& limiter = ctx.app.limiter;
  if (limiter.blocked(account_key, kLoginFailuresPerAccount, now) ||
      limiter.blocked(address_key, kLoginFailuresPerAddress, now)) {
    too_many("authentication");
  }
  auto failed = [&](const std::string& field, const std::string& code_name) {
    limiter.hit(account_key, kLoginFailuresPerAccount, kAttemptWindow, now);
    limiter.hit(address_key, kLoginFailuresPerAddress, kAttemptWindow, now);
    throw ApiError::field(field, code_name);
  };

  auto& db = ctx.db();
  std::int64_t user_id = 0;
  std::string hash;
  std::optional<std::int64_t> company_id;
  bool suspended = false;
  if (by_login) {
    {
      auto st = db.query("SELECT id FROM companies WHERE login_code = ?", code);
      if (!st.step()) failed("company_code", "company-code-is-invalid");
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
  if (user_id == 0 || !auth::verify_password(hash, password))
    failed("authentication", "invalid-credentials");
  if (suspended) throw ApiError::field("authentication", "company-access-suspended");
  limiter.clear(account_key);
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
  return Response::json({{"message", "signed-out"}});
}

struct Invitation {
  std::int64_t id, company_id;
  std::string email, first_name, last_name, language, company_name;
  std::optional<std::int64_t> role_id, user_id;
  std::int64_t expires_at;
  bool accepted;
};

std::optional<Invitation> find_invitation(db::Connection& db, const std::string& code) {
  if (code.empty() || code.size() > 128) return std::nullopt;
  auto st = db.query(
      "SELECT i.id, i.company_id, i.email, i.first_name, i.last_name, i.language, c.name, "
      "i.role_id,"
      " i.user_id, i.expires_at, i.accepted_at IS NOT NULL FROM invitations i"
      " JOIN companies c ON c.id = i.company_id WHERE i.token_hash = ?",
      auth::sha256_hex(code));
  if (!st.step()) return std::nullopt;
  return Invitation{st.i64(0),  st.i64(1),     st.text(2),    st.text(3), st.text(4),    st.text(5),
                    st.text(6), st.opt_i64(7), st.opt_i64(8), st.i64(9),  st.boolean(10)};
}

// Invitation codes are long random values; still, guessing is throttled per address.
void throttle_code_guess(Context& ctx) {
  if (!ctx.app.limiter.hit("invite-ip:" + ip_of(ctx), 60, kAttemptWindow, db::now()))
    too_many("token");
}

Response invitation_info(Context& ctx) {
  throttle_code_guess(ctx);
  auto inv = find_invitation(ctx.db(), ctx.param("code"));
  if (!inv) throw ApiError(404, "invalid-token");
  if (inv->accepted) throw ApiError(409, "invitation-already-accepted");
  if (inv->expires_at <= db::now()) throw ApiError(410, "token-expired");
  return Response::json({{"email", inv->email},
                         {"company_name", inv->company_name},
                         {"language", inv->language},
                         {"requires_activation", inv->user_id.has_value()},
                         {"first_name", inv->first_name},
                         {"last_name", inv->last_name}});
}

void check_name(FieldErrors& e, const std::string& field, const std::string& value,
                const std::string& prefix) {
  if (value.empty())
    e.add(field, prefix + "-is-required");
  else if (http::utf8_length(value) > 255)
    e.add(field, prefix + "-exceeds-maximum-length");
}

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

Response register_user(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  std::string email = http::trim(http::get_string(body, "email", e));
  std::string first = http::trim(http::get_string(body, "first_name", e));
  std::string last = http::trim(http::get_string(body, "last_name", e));
  std::string password = http::get_string(body, "password", e);
  std::string confirmation = http::get_string(body, "password_confirmation", e);
  check_name(e, "first_name", first, "first-name");
  check_name(e, "last_name", last, "last-name");
  if (!email.empty() && http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!email.empty() && !http::is_valid_email(email))
    e.add("email", "invalid-email-format");
  check_password_pair(e, password, confirmation, "password-confirmation-does-not-match");
  if (token.empty()) e.add("token", "invalid-token");
  e.throw_if_any();

  throttle_code_guess(ctx);
  auto& db = ctx.db();
  std::string hash = auth::hash_password(password);  // slow; outside the write lock
  db::Transaction tx(db);
  auto inv = find_invitation(db, token);
  if (!inv) throw ApiError::field("token", "invalid-token");
  if (inv->accepted) throw ApiError::field("token", "invitation-already-accepted");
  if (inv->expires_at <= db::now()) throw ApiError::field("token", "token-expired");
  // The account is the invited address, whatever the form sent.
  if (!email.empty() && http::to_lower(email) != http::to_lower(inv->email)) {
    throw ApiError::field("email", "email-must-match-invitation");
  }
  auto now = db::now();
  std::int64_t user_id = 0;
  if (inv->user_id) {
    user_id = *inv->user_id;
    db.exec(
        "UPDATE users SET password_hash = ?, first_name = ?, last_name = ?, updated_at = ? WHERE "
        "id = ?",
        hash, first, last, now, user_id);
  } else {
    auto st = db.query("SELECT id FROM users WHERE email = ?", inv->email);
    if (st.step()) {
      std::int64_t existing = st.i64(0);
      auto m = db.query("SELECT 1 FROM memberships WHERE company_id = ? AND user_id = ?",
                        inv->company_id, existing);
      if (m.step()) throw ApiError::field("token", "user-already-join");
      throw ApiError::field("email", "email-already-taken");
    }
    db.exec(
        "INSERT INTO users (email, password_hash, first_name, last_name, language, created_at, "
        "updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        http::to_lower(inv->email), hash, first, last, inv->language, now, now);
    user_id = db.last_insert_id();
  }
  std::optional<std::int64_t> role_id = inv->role_id;
  if (!role_id) {
    auto st = db.query("SELECT id FROM roles WHERE company_id = ? AND is_default = 1 LIMIT 1",
                       inv->company_id);
    if (st.step()) role_id = st.i64(0);
  }
  db.exec(
      "INSERT INTO memberships (company_id, user_id, role_id, is_owner, joined_at) VALUES (?, ?, "
      "?, 0, ?)"
      " ON CONFLICT (company_id, user_id) DO NOTHING",
      inv->company_id, user_id, role_id, now);
  db.exec("UPDATE invitations SET accepted_at = ? WHERE id = ?", now, inv->id);
  auto answer = sign_in_answer(ctx, user_id, inv->company_id);
  tx.commit();
  return Response::json(answer, 201);
}

Response check_email(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = http::trim(http::get_string(body, "email", e));
  if (email.empty())
    e.add("email", "email-is-required");
  else if (http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!http::is_valid_email(email))
    e.add("email", "invalid-email-format");
  e.throw_if_any();
  if (!ctx.app.limiter.hit("check-email-ip:" + ip_of(ctx), 60, 60, db::now())) too_many("email");
  auto st =
      ctx.db().query("SELECT 1 FROM users WHERE email = ? AND password_hash IS NOT NULL", email);
  if (st.step()) throw ApiError::field("email", "email-already-taken");
  return Response::json({{"available", true}});
}

std::string reset_email(const json& body, FieldErrors& e) {
  std::string email = http::trim(http::get_string(body, "email", e));
  if (email.empty())
    e.add("email", "email-is-required");
  else if (http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!http::is_valid_email(email))
    e.add("email", "invalid-email-format");
  return email;
}

Response request_reset(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = reset_email(body, e);
  e.throw_if_any();
  auto now = db::now();
  if (!ctx.app.limiter.hit("reset-ip:" + ip_of(ctx), 20, kAttemptWindow, now) ||
      !ctx.app.limiter.hit("reset:" + http::to_lower(email), 5, kAttemptWindow, now)) {
    too_many("email");
  }
  auto& db = ctx.db();
  db::Transaction tx(db);
  auto st = db.query("SELECT id FROM users WHERE email = ? AND is_active = 1", email);
  // The same answer whether or not the address has an account.
  if (st.step()) {
    std::int64_t user_id = st.i64(0);
    db.exec("UPDATE password_resets SET used_at = ? WHERE user_id = ? AND used_at IS NULL", now,
            user_id);
    std::string code = auth::random_digits(6);
    db.exec(
        "INSERT INTO password_resets (user_id, code_hash, created_at, expires_at) VALUES (?, '', "
        "?, ?)",
        user_id, now, now + kResetCodeLifetime);
    auto reset_id = db.last_insert_id();
    db.exec("UPDATE password_resets SET code_hash = ? WHERE id = ?",
            auth::sha256_hex(std::to_string(reset_id) + ":" + code), reset_id);
    mail::enqueue(db, {http::to_lower(email),
                       "Kod resetowania hasła",
                       "Twój kod resetowania hasła: " + code + "\nKod jest ważny 15 minut.",
                       "password-reset",
                       {{"code", code}}});
  }
  tx.commit();
  return Response::json({{"message", "reset-code-sent"}});
}

// Emergency codes look like "A1B2-C3D4"; reset codes are six digits.
std::string normalise_emergency(const std::string& code) {
  std::string out;
  for (char c : code) {
    if (c == '-' || c == ' ') continue;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

bool same_hash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Checks a reset or emergency code of the user; `consume` spends it. Wrong
// guesses count against the request, which dies after five.
void check_code(Context& ctx, std::int64_t user_id, const std::string& raw, bool consume) {
  auto& db = ctx.db();
  auto now = db::now();
  std::string code = http::trim(raw);
  // Reset codes have six digits; eight characters (with or without the dash) are an emergency code.
  if (normalise_emergency(code).size() == 8) {
    bool ok = consume ? security::consume_emergency_code(db, user_id, code)
                      : security::emergency_code_matches(db, user_id, code);
    if (ok) return;
    ctx.app.limiter.hit("code-ip:" + ip_of(ctx), kCodeFailuresPerAddress, kAttemptWindow, now);
    throw ApiError::field("code", "invalid-verification-code");
  }
  auto st = db.query(
      "SELECT id, code_hash, attempts, expires_at FROM password_resets WHERE user_id = ? AND "
      "used_at IS NULL"
      " ORDER BY id DESC LIMIT 1",
      user_id);
  if (!st.step()) throw ApiError::field("code", "no-active-password-reset-request-found");
  auto id = st.i64(0);
  auto stored = st.text(1);
  auto attempts = st.i64(2);
  auto expires = st.i64(3);
  if (expires <= now || attempts >= kCodeAttemptsPerRequest) {
    throw ApiError::field("code", "expired-verification-code-please-try-again");
  }
  if (!same_hash(stored, auth::sha256_hex(std::to_string(id) + ":" + code))) {
    db.exec("UPDATE password_resets SET attempts = attempts + 1 WHERE id = ?", id);
    ctx.app.limiter.hit("code-ip:" + ip_of(ctx), kCodeFailuresPerAddress, kAttemptWindow, now);
    throw ApiError::field("code", "invalid-verification-code");
  }
  if (consume) db.exec("UPDATE password_resets SET used_at = ? WHERE id = ?", now, id);
}

std::int64_t reset_user(Context& ctx, const std::string& email) {
  auto st = ctx.db().query("SELECT id FROM users WHERE email = ? AND is_active = 1", email);
  if (!st.step()) throw ApiError::field("code", "no-active-password-reset-request-found");
  return st.i64(0);
}

void throttle_codes(Context& ctx) {
  if (ctx.app.limiter.blocked("code-ip:" + ip_of(ctx), kCodeFailuresPerAddress, db::now()))
    too_many("code");
}

Response verify_code(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = reset_email(body, e);
  std::string code = http::get_string(body, "code", e);
  if (http::trim(code).empty()) e.add("code", "code-is-required");
  e.throw_if_any();
  throttle_codes(ctx);
  check_code(ctx, reset_user(ctx, email), code, false);
  return Response::json({{"message", "code-valid"}});
}

Response reset_password(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = reset_email(body, e);
  std::string code = http::get_string(body, "code", e);
  std::string password = http::get_string(body, "password", e);
  std::string confirmation = http::get_string(body, "password_confirmation", e);
  if (http::trim(code).empty()) e.add("code", "code-is-required");
  check_password_pair(e, password, confirmation, "password-confirmation-does-not-match");
  e.throw_if_any();
  throttle_codes(ctx);
  std::string hash = auth::hash_password(password);
  auto& db = ctx.db();
  auto user_id = reset_user(ctx, email);
  {
    // A wrong code must still count, so the check runs before the write transaction.
    check_code(ctx, user_id, code, false);
  }
  db::Transaction tx(db);
  check_code(ctx, user_id, code, true);
  db.exec(
      "UPDATE users SET password_hash = ?, must_change_password = 0, updated_at = ? WHERE id = ?",
      hash, db::now(), user_id);
  security::note_password_changed(db, user_id);
  // A new password closes every open session.
  db.exec("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", db::now(),
          user_id);
  tx.commit();
  return Response::json({{"message", "password-reset"}});
}

Response initial_password(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string password = http::get_string(body, "password", e);
  std::string confirmation = http::get_string(body, "password_confirmation", e);
  if (!ctx.user->must_change_password) throw ApiError(409, "password-change-not-required");
  auth::check_new_password(e, "password", password);
  if (confirmation != password) e.add("password_confirmation", "passwords-do-not-match");
  e.throw_if_any();
  auto& db = ctx.db();
  {
    auto st = db.query("SELECT password_hash FROM users WHERE id = ?", ctx.user_id());
    if (st.step() && auth::verify_password(st.text(0), password)) {
      throw ApiError::field("password", "new-password-must-differ");
    }
  }
  std::string hash = auth::hash_password(password);
  db::Transaction tx(db);
  db.exec(
      "UPDATE users SET password_hash = ?, must_change_password = 0, updated_at = ? WHERE id = ?",
      hash, db::now(), ctx.user_id());
  security::note_password_changed(db, ctx.user_id());
  // Other sessions were opened with the administrator's password; only this one stays.
  db.exec("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
          db::now(), ctx.user_id(), ctx.user->session_id);
  tx.commit();
  auto user = auth::load_user(db, ctx.user_id());
  return Response::json({{"message", "password-changed"}, {"user", auth::user_json(db, *user)}});
}

Response add_push_token(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  std::string platform = http::trim(http::get_string(body, "platform", e));
  std::string device = http::trim(http::get_string(body, "device_name", e));
  if (token.empty())
    e.add("token", "token-is-required");
  else if (token.size() > 512)
    e.add("token", "token-exceeds-maximum-length");
  if (platform.empty())
    e.add("platform", "platform-is-required");
  else if (platform.size() > 32)
    e.add("platform", "platform-exceeds-maximum-length");
  if (http::utf8_length(device) > 120) e.add("device_name", "device-name-exceeds-maximum-length");
  e.throw_if_any();
  ctx.db().exec(
      "INSERT INTO push_tokens (user_id, token, platform, device_name, created_at) VALUES (?, ?, "
      "?, ?, ?)"
      " ON CONFLICT (user_id, token) DO UPDATE SET platform = excluded.platform, device_name = "
      "excluded.device_name",
      ctx.user_id(), token, platform, device, db::now());
  return Response::json({{"message", "push-token-saved"}}, 201);
}

Response remove_push_token(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  if (token.empty()) e.add("token", "token-is-required");
  e.throw_if_any();
  ctx.db().exec("DELETE FROM push_tokens WHERE user_id = ? AND token = ?", ctx.user_id(), token);
  return Response::json({{"message", "push-token-removed"}});
}

void install(App& app) {
  auto& r = app.router;
  r.post("auth/login", guard::open(), login);
  r.post("auth/verify-session", guard::open(), verify_session);
  r.post("auth/logout", guard::signed_in_any(), logout);
  r.get("auth/register/{code}", guard::open(), invitation_info);
  r.post("auth/register", guard::open(), register_user);
  r.post("auth/check-email", guard::open(), check_email);
  r.post("auth/password/request-reset", guard::open(), request_reset);
  r.post("auth/password/verify-code", guard::open(), verify_code);
  r.post("auth/password/reset", guard::open(), reset_password);
  r.put("user/security/password/initial", guard::signed_in_any(), initial_password);
  r.post("user/push-tokens", guard::signed_in(), add_push_token);
  r.del("user/push-tokens", guard::signed_in_any(), remove_push_token);
}

const ModuleRegistration registration{Module{"auth", 10, {}, install, nullptr}};

}  // namespace
}  // namespace kelvane::modules::auth_routes
