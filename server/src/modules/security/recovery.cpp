// Recovery methods: the backup address, the contact phone and the emergency
// codes the password-reset flow accepts.
#include <set>
#include <string>

#include "core/auth/auth.hpp"
#include "modules/security/account.hpp"
#include "modules/security/security.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

// recovery_json reports this as methods_total, next to methods_active, which sums the three
// methods.
constexpr int kMethodsTotal = 3;  // backup address, contact phone, emergency codes

// Only unused codes are counted. Codes spent by the reset flow have used_at set and drop out.
int unused_codes(db::Connection& db, std::int64_t user_id) {
  auto st = db.query("SELECT COUNT(*) FROM emergency_codes WHERE user_id = ? AND used_at IS NULL",
                     user_id);
  st.step();
  return st.i32(0);
}

// For every user, a backup address goes through a mailed code. Until it is confirmed it appears as
// pending_backup_email, and any previously verified address stays in place.
Response put_recovery_email(Context& ctx) {
  auto [email, user] = read_address_change(ctx);
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  if (to_lower_ascii(email) == to_lower_ascii(user.email))
    throw ApiError::field("email", "recovery-email-must-differ");

  db::Transaction tx(db);
  // The address is held in security_codes, whose UNIQUE (user_id, purpose) pair allows one pending
  // backup address per user.
  start_confirmation(db, uid, kPurposeRecovery, email);
  tx.commit();
  return Response::json({{"recovery", recovery_json(db, uid)}});
}

Response confirm_recovery_email(Context& ctx) {
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  std::string email = check_code(ctx, kPurposeRecovery, "no-pending-recovery-email");
  db::Transaction tx(db);
  // An upsert: the first confirmation inserts, and later ones overwrite the single row keyed by
  // user_id, so a user has at most one backup address.
  db.exec(
      "INSERT INTO recovery_emails (user_id, email, verified_at) VALUES (?, ?, ?)"
      " ON CONFLICT(user_id) DO UPDATE SET email = excluded.email, verified_at = "
      "excluded.verified_at",
      uid, email, db::now());
  // Deleting the code row in the same transaction makes the code work only once.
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
  // Both the verified address and any pending one are removed, so a later confirm finds no code.
  db.exec("DELETE FROM recovery_emails WHERE user_id = ?", uid);
  db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeRecovery);
  tx.commit();
  return Response::json({{"recovery", recovery_json(db, uid)}});
}

Response put_phone(Context& ctx) {
  auto body = ctx.body();
  std::string code = trim(string_field(body, "phone_code"));
  // Only one leading plus is dropped. "+1" becomes "1", while "++1" keeps a plus and fails
  // phone_code_error.
  if (!code.empty() && code[0] == '+') code.erase(0, 1);
  std::string phone = trim(string_field(body, "phone"));
  FieldErrors errors;
  if (auto e = phone_code_error(code)) errors.add("phone_code", *e);
  if (auto e = phone_error(phone)) errors.add("phone", *e);
  errors.throw_if_any();
  auto& db = ctx.db();
  // The number is validated with its separators but stored as digits only. For example, "601
  // 234-567" is stored as "601234567".
  db.exec("UPDATE users SET phone_code = ?, phone = ?, updated_at = ? WHERE id = ?", code,
          phone_digits(phone), db::now(), ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

Response delete_phone(Context& ctx) {
  auto& db = ctx.db();
  // Clearing both columns makes has_phone false in recovery_json, which lowers methods_active by
  // one.
  db.exec("UPDATE users SET phone_code = NULL, phone = NULL, updated_at = ? WHERE id = ?",
          db::now(), ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

Response post_codes(Context& ctx) {
  std::string password = string_field(ctx.body(), "password");
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  auto user = load_user_row(db, uid);
  // The plain codes leave the server only in this response. Only their hashes are stored.
  require_password(ctx, user, password, "password", "password-is-required");

  std::vector<std::string> codes;
  std::vector<std::string> hashes;
  std::set<std::string> seen;
  // Draws until kEmergencyCodeCount distinct codes exist. A draw that repeats an earlier code in
  // normalised form is discarded and drawn again.
  while (static_cast<int>(codes.size()) < kEmergencyCodeCount) {
    auto code = generate_emergency_code();
    // Dereferenced without a check because every generated code is eight alphabet characters plus
    // a dash, and the normaliser accepts that form.
    auto normalized = *normalize_emergency_code(code);
    if (!seen.insert(normalized).second) continue;
    hashes.push_back(hash_emergency_code(uid, normalized));
    codes.push_back(code);
  }
  db::Transaction tx(db);
  auto now = db::now();
  // A new set replaces the old one entirely.
  db.exec("DELETE FROM emergency_codes WHERE user_id = ?", uid);
  // Each hash includes the user id, so the same code text is stored differently for two users.
  for (const auto& h : hashes)
    db.exec("INSERT INTO emergency_codes (user_id, code_hash, created_at) VALUES (?, ?, ?)", uid, h,
            now);
  tx.commit();
  return Response::json({{"codes", codes}, {"recovery", recovery_json(db, uid)}});
}

Response delete_codes(Context& ctx) {
  auto& db = ctx.db();
  // Only unused codes are deleted and used ones stay. recovery_codes_remaining then reads 0.
  db.exec("DELETE FROM emergency_codes WHERE user_id = ? AND used_at IS NULL", ctx.user_id());
  return Response::json({{"recovery", recovery_json(db, ctx.user_id())}});
}

}  // namespace

// Builds the recovery block returned by the summary and by each recovery route. methods_active
// ranges from 0 to 3. For example, a stored phone plus 4 unused codes and no backup address gives
// 2.
json recovery_json(db::Connection& db, std::int64_t user_id) {
  auto user = load_user_row(db, user_id);
  json backup_masked = nullptr;
  bool verified = false;
  {
    auto st = db.query("SELECT email FROM recovery_emails WHERE user_id = ?", user_id);
    if (st.step()) {
      // A row here is counted as verified because this module writes it only in
      // confirm_recovery_email. The confirmed address is masked, while a pending one is returned
      // whole.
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

bool emergency_code_matches(db::Connection& db, std::int64_t user_id, std::string_view code) {
  auto normalized = normalize_emergency_code(code);
  // Input that does not normalise to eight alphabet characters returns false without a query.
  if (!normalized) return false;
  auto st = db.query(
      "SELECT 1 FROM emergency_codes WHERE user_id = ? AND code_hash = ? AND used_at IS NULL",
      user_id, hash_emergency_code(user_id, *normalized));
  return st.step();
}

bool consume_emergency_code(db::Connection& db, std::int64_t user_id, std::string_view code) {
  auto normalized = normalize_emergency_code(code);
  if (!normalized) return false;
  // The check and the marking happen in one UPDATE guarded by used_at IS NULL. A second call with
  // the same code updates no row and returns false.
  return db.exec(
             "UPDATE emergency_codes SET used_at = ? WHERE user_id = ? AND code_hash = ? AND "
             "used_at IS NULL",
             db::now(), user_id, hash_emergency_code(user_id, *normalized)) > 0;
}

void install_recovery_routes(App& app) {
  auto& r = app.router;
  auto g = http::guard::signed_in();
  r.put("user/security/recovery/email", g, put_recovery_email);
  r.post("user/security/recovery/email/confirm", g, confirm_recovery_email);
  r.post("user/security/recovery/email/resend", g, resend_recovery_email);
  r.del("user/security/recovery/email", g, delete_recovery_email);
  r.put("user/security/recovery/phone", g, put_phone);
  r.del("user/security/recovery/phone", g, delete_phone);
  r.post("user/security/recovery/codes", g, post_codes);
  r.del("user/security/recovery/codes", g, delete_codes);
}

}  // namespace kelvane::security
