// Password reset: a six-digit code mailed to the address (or an emergency
// code), checked, then spent together with the new password.
#include <sodium.h>

#include "core/auth/attempts.hpp"
#include "core/auth/auth.hpp"
#include "core/text/email.hpp"
#include "core/live/channel_access.hpp"
#include "core/mail/outbox.hpp"
#include "modules/auth/flows.hpp"
#include "modules/security/security.hpp"

namespace kelvane::modules::auth_routes {
namespace {

constexpr int kCodeAttemptsPerRequest = 5;
constexpr int kCodeFailuresPerAddress = 30;
constexpr std::int64_t kResetCodeLifetime = 15 * 60;

std::string reset_email(const json& body, FieldErrors& e) {
  std::string email = http::trim(http::get_string(body, "email", e));
  if (email.empty())
    e.add("email", "email-is-required");
  else if (http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!text::is_valid_email(email))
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

// One answer for every code that does not work, whether the address has an
// account, a reset request, or neither: the answers must not tell which
// addresses exist. Only the right code of a dead request says it expired.
[[noreturn]] void wrong_code() {
  throw ApiError::field("code", "invalid-verification-code");
}

// Checks a reset or emergency code of the user; `consume` spends it. Every
// guess spends one of the request's five attempts before it is compared (so
// parallel guesses cannot all be heard); the right code gives its attempt back.
void check_code(Context& ctx, std::optional<std::int64_t> user_id, const std::string& raw,
                bool consume) {
  if (!user_id) wrong_code();
  auto& db = ctx.db();
  auto now = db::now();
  std::string code = http::trim(raw);
  // Reset codes have six digits; eight characters (with or without the dash) are an emergency code.
  if (normalise_emergency(code).size() == 8) {
    bool ok = consume ? security::consume_emergency_code(db, *user_id, code)
                      : security::emergency_code_matches(db, *user_id, code);
    if (!ok) wrong_code();
    return;
  }
  std::int64_t id = 0, expires = 0;
  bool matches = false;
  {
    // Finished before the writes below: an open read would turn a busy database into an error.
    auto st = db.query(
        "SELECT id, code_hash, expires_at FROM password_resets WHERE user_id = ? AND "
        "used_at IS NULL ORDER BY id DESC LIMIT 1",
        *user_id);
    if (!st.step()) wrong_code();
    id = st.i64(0);
    matches = same_hash(st.text(1), auth::sha256_hex(std::to_string(id) + ":" + code));
    expires = st.i64(2);
  }
  bool spent = expires > now && db.exec(
                                    "UPDATE password_resets SET attempts = attempts + 1 WHERE id "
                                    "= ? AND attempts < ?",
                                    id, kCodeAttemptsPerRequest) > 0;
  if (!spent) {
    if (matches) throw ApiError::field("code", "expired-verification-code-please-try-again");
    wrong_code();
  }
  if (!matches) wrong_code();
  db.exec("UPDATE password_resets SET attempts = attempts - 1 WHERE id = ?", id);
  if (consume) db.exec("UPDATE password_resets SET used_at = ? WHERE id = ?", now, id);
}

std::optional<std::int64_t> reset_user(Context& ctx, const std::string& email) {
  auto st = ctx.db().query("SELECT id FROM users WHERE email = ? AND is_active = 1", email);
  if (!st.step()) return std::nullopt;
  return st.i64(0);
}

// Each code check counts against the client address before it runs; a right
// code gives it back.
std::string reserve_code_attempt(Context& ctx) {
  std::string key = "code-ip:" + ip_of(ctx);
  if (!auth::attempt_limiter().reserve(key, kCodeFailuresPerAddress, kAttemptWindow, db::now()))
    too_many("code");
  return key;
}

Response verify_code(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = reset_email(body, e);
  std::string code = http::get_string(body, "code", e);
  if (http::trim(code).empty()) e.add("code", "code-is-required");
  e.throw_if_any();
  auto attempt = reserve_code_attempt(ctx);
  check_code(ctx, reset_user(ctx, email), code, false);
  auth::attempt_limiter().refund(attempt);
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
  auto attempt = reserve_code_attempt(ctx);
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
      hash, db::now(), *user_id);
  security::note_password_changed(db, *user_id);
  // A new password closes every open session.
  auto ended = auth::revoke_all_sessions(db, *user_id);
  tx.commit();
  auth::attempt_limiter().refund(attempt);
  live::end_session_subscriptions(ctx.app.hub, ended);
  return Response::json({{"message", "password-reset"}});
}

}  // namespace

void install_password_reset_routes(App& app) {
  auto& r = app.router;
  r.post("auth/password/request-reset", guard::open(), request_reset);
  r.post("auth/password/verify-code", guard::open(), verify_code);
  r.post("auth/password/reset", guard::open(), reset_password);
}

}  // namespace kelvane::modules::auth_routes
