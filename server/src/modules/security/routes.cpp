// Routes of the account security page and the devices page. Every route acts
// on the signed-in user only; nothing here takes a user id from the caller.
#include <set>
#include <string>
#include <tuple>

#include "core/auth/auth.hpp"
#include "core/mail/outbox.hpp"
#include "modules/security/security.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

constexpr const char* kPurposeEmail = "email-change";
constexpr const char* kPurposeRecovery = "recovery-email";
constexpr int kMethodsTotal = 3;  // backup address, contact phone, emergency codes

// Password checks on these forms: 10 wrong passwords per user in 15 minutes.
constexpr int kPasswordAttempts = 10;
constexpr std::int64_t kPasswordWindow = 15 * 60;

// ---- Small helpers

std::string string_field(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  throw ApiError::field(name, std::string("invalid-") + name);
}

struct UserRow {
  std::string email;
  std::string password_hash;
  std::string login;
  std::int64_t created_at = 0;
  std::string phone_code;
  std::string phone;
  std::optional<std::int64_t> last_company_id;
};

UserRow load_user_row(db::Connection& db, std::int64_t user_id) {
  auto st = db.query(
      "SELECT email, password_hash, login, created_at, phone_code, phone, last_company_id FROM "
      "users WHERE id = ?",
      user_id);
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

// Checks the caller's password sent in `field`. Only wrong passwords count
// towards the limit; once it is reached even the right one waits.
void require_password(Context& ctx, const UserRow& user, const std::string& password,
                      const char* field, const char* missing_code) {
  if (password.empty()) throw ApiError::field(field, missing_code);
  const std::string key = "security-password:" + std::to_string(ctx.user_id());
  auto now = db::now();
  if (ctx.app.limiter.blocked(key, kPasswordAttempts, now))
    throw ApiError(429, "too-many-attempts");
  if (!auth::verify_password(user.password_hash, password)) {
    ctx.app.limiter.hit(key, kPasswordAttempts, kPasswordWindow, now);
    throw ApiError::field(field, "invalid-current-password");
  }
}

// The password fingerprint lets the summary notice a change made by another
// flow (reset, initial password) that did not record its date.
std::string fingerprint(const std::string& password_hash) {
  return auth::sha256_hex(password_hash);
}

void ensure_profile(db::Connection& db, std::int64_t user_id) {
  db.exec("INSERT OR IGNORE INTO security_profiles (user_id, updated_at) VALUES (?, ?)", user_id,
          db::now());
}

// ---- Confirmation codes (e-mail change, backup address)

struct PendingCode {
  std::int64_t id = 0;
  std::string target;
  std::string code_hash;
  int attempts = 0;
  std::int64_t expires_at = 0;
  std::int64_t sent_at = 0;
};

std::optional<PendingCode> pending(db::Connection& db, std::int64_t user_id, const char* purpose) {
  auto st = db.query(
      "SELECT id, target, code_hash, attempts, expires_at, sent_at FROM security_codes WHERE "
      "user_id = ? AND purpose = ?",
      user_id, purpose);
  if (!st.step()) return std::nullopt;
  return PendingCode{st.i64(0), st.text(1), st.text(2), st.i32(3), st.i64(4), st.i64(5)};
}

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

// Replaces any pending code of this purpose and mails a fresh one.
void start_confirmation(db::Connection& db, std::int64_t user_id, const char* purpose,
                        const std::string& target) {
  std::string code = auth::random_digits(kConfirmationCodeDigits);
  auto now = db::now();
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", user_id, purpose);
  db.exec(
      "INSERT INTO security_codes (user_id, purpose, target, code_hash, attempts, created_at, "
      "expires_at, sent_at)"
      " VALUES (?, ?, ?, ?, 0, ?, ?, ?)",
      user_id, purpose, target, auth::sha256_hex(code), now, now + kConfirmationCodeTtlSeconds,
      now);
  send_code_mail(db, target, purpose, code);
}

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
  if (p->attempts >= kConfirmationCodeMaxAttempts) throw ApiError(429, "too-many-attempts");
  if (db::now() >= p->expires_at)
    throw ApiError::field("code", "expired-verification-code-please-try-again");
  if (auth::sha256_hex(code) != p->code_hash) {
    db.exec("UPDATE security_codes SET attempts = attempts + 1 WHERE id = ?", p->id);
    throw ApiError::field("code", "invalid-verification-code");
  }
  return p->target;
}

bool email_taken(db::Connection& db, const std::string& email, std::int64_t except_user) {
  auto st = db.query("SELECT 1 FROM users WHERE email = ? COLLATE NOCASE AND id <> ?", email,
                     except_user);
  return st.step();
}

// ---- Summary pieces

int unused_codes(db::Connection& db, std::int64_t user_id) {
  auto st = db.query("SELECT COUNT(*) FROM emergency_codes WHERE user_id = ? AND used_at IS NULL",
                     user_id);
  st.step();
  return st.i32(0);
}

json recovery_json(db::Connection& db, std::int64_t user_id) {
  auto user = load_user_row(db, user_id);
  json backup_masked = nullptr;
  bool verified = false;
  {
    auto st = db.query("SELECT email FROM recovery_emails WHERE user_id = ?", user_id);
    if (st.step()) {
      backup_masked = mask_email(st.text(0));
      verified = true;
    }
  }
  json pending_backup = nullptr;
  if (auto p = pending(db, user_id, kPurposeRecovery)) pending_backup = {{"email", p->target}};
  int codes = unused_codes(db, user_id);
  bool has_phone = !user.phone.empty();
  int active = (verified ? 1 : 0) + (has_phone ? 1 : 0) + (codes > 0 ? 1 : 0);
  return {{"methods_active", active},
          {"methods_total", kMethodsTotal},
          {"backup_email_masked", backup_masked},
          {"pending_backup_email", pending_backup},
          {"backup_email_verified", verified},
          {"phone", has_phone ? json(user.phone) : json(nullptr)},
          {"phone_code", user.phone_code.empty() ? json(nullptr) : json(user.phone_code)},
          {"recovery_codes_remaining", codes}};
}

struct ActiveSession {
  std::int64_t id;
  std::string ip;
  std::string user_agent;
  std::int64_t created_at;
  std::int64_t last_active_at;
};

std::vector<ActiveSession> active_sessions(db::Connection& db, std::int64_t user_id) {
  std::vector<ActiveSession> out;
  auto st = db.query(
      "SELECT id, ip, user_agent, created_at, last_active_at FROM sessions"
      " WHERE user_id = ? AND revoked_at IS NULL AND expires_at > ? ORDER BY last_active_at DESC, "
      "id DESC",
      user_id, db::now());
  while (st.step()) out.push_back({st.i64(0), st.text(1), st.text(2), st.i64(3), st.i64(4)});
  return out;
}

json summary_json(Context& ctx) {
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  auto user = load_user_row(db, uid);
  ensure_profile(db, uid);

  std::optional<std::int64_t> email_verified_at, changed_at;
  std::string stored_fp;
  {
    auto st = db.query(
        "SELECT email_verified_at, password_changed_at, password_fingerprint FROM "
        "security_profiles WHERE user_id = ?",
        uid);
    if (st.step()) {
      email_verified_at = st.opt_i64(0);
      changed_at = st.opt_i64(1);
      stored_fp = st.text(2);
    }
  }
  // A password set elsewhere since we last looked: its date is now.
  std::string fp = fingerprint(user.password_hash);
  if (stored_fp.empty()) {
    db.exec("UPDATE security_profiles SET password_fingerprint = ? WHERE user_id = ?", fp, uid);
  } else if (stored_fp != fp) {
    changed_at = db::now();
    db.exec(
        "UPDATE security_profiles SET password_fingerprint = ?, password_changed_at = ?, "
        "updated_at = ? WHERE user_id = ?",
        fp, *changed_at, *changed_at, uid);
  }

  std::string company_code;
  if (!user.login.empty()) {
    auto st = db.query(
        "SELECT c.login_code FROM memberships m JOIN companies c ON c.id = m.company_id"
        " WHERE m.user_id = ? AND c.login_code IS NOT NULL"
        " ORDER BY (m.company_id = ?) DESC, m.is_suspended, m.company_id LIMIT 1",
        uid, user.last_company_id.value_or(0));
    if (st.step()) company_code = st.text(0);
  }

  json pending_change = nullptr;
  if (auto p = pending(db, uid, kPurposeEmail)) pending_change = {{"new_email", p->target}};

  auto sessions = active_sessions(db, uid);
  std::set<std::tuple<std::string, std::string, std::string, std::string>> devices;
  for (const auto& s : sessions) {
    auto d = parse_user_agent(s.user_agent);
    devices.insert({d.device_name, d.platform, d.browser, d.device_type});
  }

  return {{"login", user.login.empty() ? json(nullptr) : json(user.login)},
          {"login_company_code", company_code.empty() ? json(nullptr) : json(company_code)},
          {"email", user.email.empty() ? json(nullptr) : json(user.email)},
          {"email_verified_at",
           email_verified_at ? json(db::iso_time(*email_verified_at)) : json(nullptr)},
          {"pending_email_change", pending_change},
          {"email_change_requires_confirmation", owns_a_company(db, uid)},
          {"password_changed_at", db::iso_time(changed_at.value_or(user.created_at))},
          {"password_changed_at_is_exact", changed_at.has_value()},
          {"active_sessions_count", static_cast<int>(sessions.size())},
          {"active_devices_count", static_cast<int>(devices.size())},
          {"recovery", recovery_json(db, uid)}};
}

json session_json(const ActiveSession& s, std::int64_t current_id) {
  auto d = parse_user_agent(s.user_agent);
  auto opt = [](const std::string& v) { return v.empty() ? json(nullptr) : json(v); };
  return {{"id", s.id},
          {"is_current", s.id == current_id},
          {"device_type", opt(d.device_type)},
          {"device_name", opt(d.device_name)},
          {"platform", opt(d.platform)},
          {"browser", opt(d.browser)},
          {"ip_address", opt(s.ip)},
          {"city", nullptr},
          {"country", nullptr},
          {"logged_in_at", db::iso_time(s.created_at)},
          {"last_active_at", db::iso_time(s.last_active_at)}};
}

int revoke_other_sessions(db::Connection& db, std::int64_t user_id, std::int64_t keep_session) {
  return db.exec(
      "UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
      db::now(), user_id, keep_session);
}

void notify(db::Connection& db, const std::string& to, const std::string& kind,
            const std::string& subject, const std::string& body) {
  if (to.empty()) return;
  mail::enqueue(db, {to, subject, body, kind, json::object()});
}

// The sign-in and backup address forms send a new address and the current password;
// both are checked before anything else about the address.
struct AddressChange {
  std::string email;
  UserRow user;
};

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

// ---- Handlers

Response get_summary(Context& ctx) {
  return Response::json(summary_json(ctx));
}

Response put_email(Context& ctx) {
  auto [email, user] = read_address_change(ctx);
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  if (to_lower_ascii(email) == to_lower_ascii(user.email))
    throw ApiError::field("email", "new-email-must-differ");
  if (email_taken(db, email, uid)) throw ApiError::field("email", "email-already-taken");

  bool confirm = owns_a_company(db, uid);
  db::Transaction tx(db);
  if (confirm) {
    start_confirmation(db, uid, kPurposeEmail, email);
  } else {
    db.exec("UPDATE users SET email = ?, updated_at = ? WHERE id = ?", email, db::now(), uid);
    ensure_profile(db, uid);
    db.exec(
        "UPDATE security_profiles SET email_verified_at = NULL, updated_at = ? WHERE user_id = ?",
        db::now(), uid);
    db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeEmail);
    notify(db, user.email, "email-changed", "Kelvane: zmieniono adres logowania",
           "Adres logowania Twojego konta zmieniono na " + email +
               ". Jeśli to nie Ty, skontaktuj się z administratorem.");
  }
  tx.commit();
  return Response::json({{"requires_confirmation", confirm}});
}

Response confirm_email(Context& ctx) {
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  std::string new_email = check_code(ctx, kPurposeEmail, "no-pending-email-change");
  if (email_taken(db, new_email, uid)) throw ApiError::field("email", "email-already-taken");
  auto user = load_user_row(db, uid);
  db::Transaction tx(db);
  auto now = db::now();
  db.exec("UPDATE users SET email = ?, updated_at = ? WHERE id = ?", new_email, now, uid);
  ensure_profile(db, uid);
  db.exec("UPDATE security_profiles SET email_verified_at = ?, updated_at = ? WHERE user_id = ?",
          now, now, uid);
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeEmail);
  notify(db, user.email, "email-changed", "Kelvane: zmieniono adres logowania",
         "Adres logowania Twojego konta zmieniono na " + new_email +
             ". Jeśli to nie Ty, skontaktuj się z administratorem.");
  tx.commit();
  return Response::json({{"success", true}});
}

Response resend_email(Context& ctx) {
  resend(ctx, kPurposeEmail, "no-pending-email-change");
  return Response::json({{"success", true}});
}

Response cancel_email(Context& ctx) {
  ctx.db().exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", ctx.user_id(),
                kPurposeEmail);
  return Response::json({{"success", true}});
}

Response put_password(Context& ctx) {
  auto body = ctx.body();
  std::string current = string_field(body, "current_password");
  std::string password = string_field(body, "password");
  std::string confirmation = string_field(body, "password_confirmation");
  FieldErrors errors;
  if (current.empty()) errors.add("current_password", "current-password-is-required");
  auth::check_new_password(errors, "password", password);
  if (!errors.has("password") && password != confirmation)
    errors.add("password_confirmation", "passwords-do-not-match");
  errors.throw_if_any();

  auto& db = ctx.db();
  auto uid = ctx.user_id();
  auto user = load_user_row(db, uid);
  require_password(ctx, user, current, "current_password", "current-password-is-required");
  if (password == current) throw ApiError::field("password", "new-password-must-differ");

  std::string hash = auth::hash_password(password);
  db::Transaction tx(db);
  auto now = db::now();
  db.exec(
      "UPDATE users SET password_hash = ?, must_change_password = 0, updated_at = ? WHERE id = ?",
      hash, now, uid);
  ensure_profile(db, uid);
  db.exec(
      "UPDATE security_profiles SET password_changed_at = ?, password_fingerprint = ?, updated_at "
      "= ? WHERE user_id = ?",
      now, fingerprint(hash), now, uid);
  int revoked = revoke_other_sessions(db, uid, ctx.user->session_id);
  notify(db, user.email, "password-changed", "Kelvane: hasło zostało zmienione",
         "Hasło do Twojego konta zostało zmienione, a pozostałe sesje zamknięte. Jeśli to nie Ty, "
         "zresetuj hasło.");
  tx.commit();
  return Response::json({{"revoked_sessions", revoked}});
}

Response put_recovery_email(Context& ctx) {
  auto [email, user] = read_address_change(ctx);
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  if (to_lower_ascii(email) == to_lower_ascii(user.email))
    throw ApiError::field("email", "recovery-email-must-differ");

  db::Transaction tx(db);
  start_confirmation(db, uid, kPurposeRecovery, email);
  tx.commit();
  return Response::json({{"recovery", recovery_json(db, uid)}});
}

Response confirm_recovery_email(Context& ctx) {
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  std::string email = check_code(ctx, kPurposeRecovery, "no-pending-recovery-email");
  db::Transaction tx(db);
  db.exec(
      "INSERT INTO recovery_emails (user_id, email, verified_at) VALUES (?, ?, ?)"
      " ON CONFLICT(user_id) DO UPDATE SET email = excluded.email, verified_at = "
      "excluded.verified_at",
      uid, email, db::now());
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeRecovery);
  tx.commit();
  return Response::json({{"recovery", recovery_json(db, uid)}});
}

Response resend_recovery_email(Context& ctx) {
  resend(ctx, kPurposeRecovery, "no-pending-recovery-email");
  return Response::json({{"success", true}});
}

Response delete_recovery_email(Context& ctx) {
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  db::Transaction tx(db);
  db.exec("DELETE FROM recovery_emails WHERE user_id = ?", uid);
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeRecovery);
  tx.commit();
  return Response::json({{"recovery", recovery_json(db, uid)}});
}

Response put_phone(Context& ctx) {
  auto body = ctx.body();
  std::string code = trim(string_field(body, "phone_code"));
  if (!code.empty() && code[0] == '+') code.erase(0, 1);
  std::string phone = trim(string_field(body, "phone"));
  FieldErrors errors;
  if (auto e = phone_code_error(code)) errors.add("phone_code", *e);
  if (auto e = phone_error(phone)) errors.add("phone", *e);
  errors.throw_if_any();
  auto& db = ctx.db();
  db.exec("UPDATE users SET phone_code = ?, phone = ?, updated_at = ? WHERE id = ?", code,
          phone_digits(phone), db::now(), ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

Response delete_phone(Context& ctx) {
  auto& db = ctx.db();
  db.exec("UPDATE users SET phone_code = NULL, phone = NULL, updated_at = ? WHERE id = ?",
          db::now(), ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

Response post_codes(Context& ctx) {
  std::string password = string_field(ctx.body(), "password");
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  auto user = load_user_row(db, uid);
  require_password(ctx, user, password, "password", "password-is-required");

  std::vector<std::string> codes;
  std::vector<std::string> hashes;
  std::set<std::string> seen;
  while (static_cast<int>(codes.size()) < kEmergencyCodeCount) {
    auto code = generate_emergency_code();
    auto normalized = *normalize_emergency_code(code);
    if (!seen.insert(normalized).second) continue;
    hashes.push_back(hash_emergency_code(uid, normalized));
    codes.push_back(code);
  }
  db::Transaction tx(db);
  auto now = db::now();
  // A new set replaces the old one entirely.
  db.exec("DELETE FROM emergency_codes WHERE user_id = ?", uid);
  for (const auto& h : hashes)
    db.exec("INSERT INTO emergency_codes (user_id, code_hash, created_at) VALUES (?, ?, ?)", uid, h,
            now);
  tx.commit();
  return Response::json({{"codes", codes}, {"recovery", recovery_json(db, uid)}});
}

Response delete_codes(Context& ctx) {
  auto& db = ctx.db();
  db.exec("DELETE FROM emergency_codes WHERE user_id = ? AND used_at IS NULL", ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

Response get_sessions(Context& ctx) {
  json results = json::array();
  for (const auto& s : active_sessions(ctx.db(), ctx.user_id()))
    results.push_back(session_json(s, ctx.user->session_id));
  return Response::json({{"results", results}});
}

Response delete_session(Context& ctx) {
  auto id = ctx.id_param("id", "session-not-found");
  if (id == ctx.user->session_id) throw ApiError(422, "cannot-revoke-current-session");
  // Another user's session answers exactly like an unknown one.
  int n = ctx.db().exec(
      "UPDATE sessions SET revoked_at = ? WHERE id = ? AND user_id = ? AND revoked_at IS NULL AND "
      "expires_at > ?",
      db::now(), id, ctx.user_id(), db::now());
  if (n == 0) throw ApiError::not_found("session-not-found");
  return Response::json({{"success", true}});
}

Response delete_other_sessions(Context& ctx) {
  int n = revoke_other_sessions(ctx.db(), ctx.user_id(), ctx.user->session_id);
  return Response::json({{"revoked_sessions", n}});
}

}  // namespace

bool emergency_code_matches(db::Connection& db, std::int64_t user_id, std::string_view code) {
  auto normalized = normalize_emergency_code(code);
  if (!normalized) return false;
  auto st = db.query(
      "SELECT 1 FROM emergency_codes WHERE user_id = ? AND code_hash = ? AND used_at IS NULL",
      user_id, hash_emergency_code(user_id, *normalized));
  return st.step();
}

bool consume_emergency_code(db::Connection& db, std::int64_t user_id, std::string_view code) {
  auto normalized = normalize_emergency_code(code);
  if (!normalized) return false;
  return db.exec(
             "UPDATE emergency_codes SET used_at = ? WHERE user_id = ? AND code_hash = ? AND "
             "used_at IS NULL",
             db::now(), user_id, hash_emergency_code(user_id, *normalized)) > 0;
}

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

void install_routes(App& app) {
  auto& r = app.router;
  auto g = http::guard::signed_in();
  r.get("user/security", g, get_summary);
  r.put("user/security/email", g, put_email);
  r.post("user/security/email/confirm", g, confirm_email);
  r.post("user/security/email/resend", g, resend_email);
  r.del("user/security/email", g, cancel_email);
  r.put("user/security/password", g, put_password);
  r.put("user/security/recovery/email", g, put_recovery_email);
  r.post("user/security/recovery/email/confirm", g, confirm_recovery_email);
  r.post("user/security/recovery/email/resend", g, resend_recovery_email);
  r.del("user/security/recovery/email", g, delete_recovery_email);
  r.put("user/security/recovery/phone", g, put_phone);
  r.del("user/security/recovery/phone", g, delete_phone);
  r.post("user/security/recovery/codes", g, post_codes);
  r.del("user/security/recovery/codes", g, delete_codes);
  r.get("user/sessions", g, get_sessions);
  r.del("user/sessions/{id}", g, delete_session);
  r.del("user/sessions", g, delete_other_sessions);
}

}  // namespace kelvane::security
