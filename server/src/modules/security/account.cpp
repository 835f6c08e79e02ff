// Shared pieces of the account security flows.
#include "modules/security/account.hpp"

#include "core/auth/attempts.hpp"
#include "core/auth/auth.hpp"
#include "core/mail/outbox.hpp"
#include "modules/security/security.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

// Password checks on these forms: 10 wrong passwords per user in 15 minutes.
constexpr int kPasswordAttempts = 10;
// 15 * 60 = 900 seconds.
constexpr std::int64_t kPasswordWindow = 15 * 60;

// Any purpose other than kPurposeEmail gets the backup-address wording. The code also goes into
// the mail data, and the mail is queued on the caller's connection, so it is part of the caller's
// transaction.
void send_code_mail(db::Connection& db, const std::string& to, const char* purpose,
                    const std::string& code) {
  mail::Mail m;
  m.to = to;
  m.kind = purpose;
  m.data = {{"code", code}};
  if (std::string(purpose) == kPurposeEmail) {
    m.subject = "Kelvane: kod potwierdzający nowy adres e-mail " + code;
    m.body = "Twój kod potwierdzający zmianę adresu logowania: " + code +
             "\nKod jest ważny 15 minut. Jeśli to nie Ty zmieniasz adres, zignoruj tę wiadomość.";
  } else {
    m.subject = "Kelvane: kod potwierdzający adres zapasowy " + code;
    m.body =
        "Twój kod potwierdzający adres zapasowy: " + code +
        "\nKod jest ważny 15 minut. Jeśli to nie Ty dodajesz ten adres, zignoruj tę wiadomość.";
  }
  mail::enqueue(db, m);
}

}  // namespace

// Absent or null fields become an empty string, and an integer is turned into its decimal text
// (123456 becomes "123456"), so a code sent as a JSON number still works. Any other type throws a
// field error named "invalid-" plus the field, such as "invalid-code".
std::string string_field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  throw ApiError::field(name, std::string("invalid-") + name);
}

UserRow load_user_row(db::Connection& db, std::int64_t user_id) {
  auto st = db.query(
      "SELECT email, password_hash, login, created_at, phone_code, phone, last_company_id FROM "
      "users WHERE id = ?",
      user_id);
  // A session whose user row is gone is treated as unauthenticated rather than not-found.
  if (!st.step()) throw ApiError(401, "unauthenticated");
  UserRow u;
  u.email = st.text(0);
  u.password_hash = st.text(1);
  u.login = st.text(2);
  u.created_at = st.i64(3);
  u.phone_code = st.text(4);
  u.phone = st.text(5);
  u.last_company_id = st.opt_i64(6);
  return u;
}

bool owns_a_company(db::Connection& db, std::int64_t user_id) {
  auto st =
      db.query("SELECT 1 FROM memberships WHERE user_id = ? AND is_owner = 1 LIMIT 1", user_id);
  return st.step();
}

// Checks the caller's password sent in `field`. Each check counts before it
// runs (so parallel guesses cannot pass the limit together); a right password
// gives its count back. Once the limit is reached even the right one waits.
void require_password(Context& ctx, const UserRow& user, const std::string& password,
                      const char* field, const char* missing_code) {
  // An empty password is rejected before the limiter is touched, so it spends no attempt.
  if (password.empty()) throw ApiError::field(field, missing_code);
  const std::string key = "security-password:" + std::to_string(ctx.user_id());
  auto& limiter = auth::attempt_limiter();
  if (!limiter.reserve(key, kPasswordAttempts, kPasswordWindow, db::now()))
    throw ApiError(429, "too-many-attempts");
  if (!auth::verify_password(user.password_hash, password))
    throw ApiError::field(field, "invalid-current-password");
  // Reached only when the password matched; a wrong password throws above and its reserved attempt
  // stays counted.
  limiter.refund(key);
}

std::string fingerprint(const std::string& password_hash) {
  return auth::sha256_hex(password_hash);
}

// INSERT OR IGNORE makes this idempotent: an existing profile keeps its columns, and callers can
// always UPDATE it afterwards.
void ensure_profile(db::Connection& db, std::int64_t user_id) {
  db.exec("INSERT OR IGNORE INTO security_profiles (user_id, updated_at) VALUES (?, ?)", user_id,
          db::now());
}

// Reads one row; start_confirmation deletes before inserting, so there is at most one code per
// user and purpose.
std::optional<PendingCode> pending(db::Connection& db, std::int64_t user_id, const char* purpose) {
  auto st = db.query(
      "SELECT id, target, code_hash, attempts, expires_at, sent_at FROM security_codes WHERE "
      "user_id = ? AND purpose = ?",
      user_id, purpose);
  if (!st.step()) return std::nullopt;
  return PendingCode{st.i64(0), st.text(1), st.text(2), st.i32(3), st.i64(4), st.i64(5)};
}

// Replaces any pending code of this purpose and mails a fresh one.
void start_confirmation(db::Connection& db, std::int64_t user_id, const char* purpose,
                        const std::string& target) {
  // Only the SHA-256 hex of the code is stored; the plain digits exist only in the mail.
  std::string code = auth::random_digits(kConfirmationCodeDigits);
  auto now = db::now();
  // Deleting the old row also resets the attempt count and the expiry for the new code.
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", user_id, purpose);
  db.exec(
      "INSERT INTO security_codes (user_id, purpose, target, code_hash, attempts, created_at, "
      "expires_at, sent_at)"
      " VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
      user_id, purpose, target, auth::sha256_hex(code), now, now + kConfirmationCodeTtlSeconds,
      now);
  send_code_mail(db, target, purpose, code);
}

// Sends a new code to the target of the pending one, at most once per kResendGapSeconds since the
// last send; the check and the replacement share one transaction.
void resend(Context& ctx, const char* purpose, const char* none_code) {
  auto& db = ctx.db();
  db::Transaction tx(db);
  auto p = pending(db, ctx.user_id(), purpose);
  if (!p) throw ApiError(422, none_code);
  if (db::now() - p->sent_at < kResendGapSeconds) throw ApiError(429, "too-many-requests");
  start_confirmation(db, ctx.user_id(), purpose, p->target);
  tx.commit();
}

// Checks `code` against the pending one; answers its target. Wrong codes count:
// after kConfirmationCodeMaxAttempts the code is void and a new one must be sent.
std::string check_code(Context& ctx, const char* purpose, const char* none_code) {
  std::string code = trim(string_field(ctx.body(), "code"));
  if (code.empty()) throw ApiError::field("code", "verification-code-is-required");
  auto& db = ctx.db();
  auto p = pending(db, ctx.user_id(), purpose);
  if (!p) throw ApiError::field("code", none_code);
  // The attempt limit is checked before the expiry, so an exhausted code answers 429 even after it
  // has expired.
  if (p->attempts >= kConfirmationCodeMaxAttempts) throw ApiError(429, "too-many-attempts");
  if (db::now() >= p->expires_at)
    throw ApiError::field("code", "expired-verification-code-please-try-again");
  // The attempt is spent before the comparison, so parallel guesses cannot
  // exceed the limit; the right code gives it back.
  if (db.exec("UPDATE security_codes SET attempts = attempts + 1 WHERE id = ? AND attempts < ?",
              p->id, kConfirmationCodeMaxAttempts) == 0)
    throw ApiError(429, "too-many-attempts");
  if (auth::sha256_hex(code) != p->code_hash)
    throw ApiError::field("code", "invalid-verification-code");
  // The row itself stays in place, with its attempt count as it was before this check.
  db.exec("UPDATE security_codes SET attempts = attempts - 1 WHERE id = ?", p->id);
  return p->target;
}

void notify(db::Connection& db, const std::string& to, const std::string& kind,
            const std::string& subject, const std::string& body) {
  // An empty address is skipped without error, so callers can pass optional addresses directly.
  if (to.empty()) return;
  mail::enqueue(db, {to, subject, body, kind, json::object()});
}

// Format errors and a missing password are reported together before the user row is loaded; only
// then is the password verified, which counts against the per-user limit.
AddressChange read_address_change(Context& ctx) {
  auto body = ctx.body();
  std::string email = trim(string_field(body, "email"));
  std::string password = string_field(body, "password");
  FieldErrors errors;
  if (auto e = email_error(email)) errors.add("email", *e);
  if (password.empty()) errors.add("password", "password-is-required");
  errors.throw_if_any();
  auto user = load_user_row(ctx.db(), ctx.user_id());
  require_password(ctx, user, password, "password", "password-is-required");
  return {std::move(email), std::move(user)};
}

// Records the current password hash's fingerprint with the change time, so a later summary can
// compare fingerprints to detect changes made elsewhere. ensure_profile runs first so the UPDATE
// always finds a row.
void note_password_changed(db::Connection& db, std::int64_t user_id) {
  auto now = db::now();
  std::string hash;
  {
    auto st = db.query("SELECT password_hash FROM users WHERE id = ?", user_id);
    if (st.step()) hash = st.text(0);
  }
  ensure_profile(db, user_id);
  db.exec(
      "UPDATE security_profiles SET password_changed_at = ?, password_fingerprint = ?, updated_at "
      "= ? WHERE user_id = ?",
      now, fingerprint(hash), now, user_id);
}

}  // namespace kelvane::security
