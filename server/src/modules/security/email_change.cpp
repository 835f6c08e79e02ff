// Changing the sign-in address: at once, or with a code mailed to the new
// address for company owners.
#include "modules/security/account.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

// Matches case-insensitively against every other user's address. The caller's own row is excluded,
// so their current address never counts as taken. The result is true as soon as one row is found.
bool email_taken(db::Connection& db, const std::string& email, std::int64_t except_user) {
  auto st = db.query("SELECT 1 FROM users WHERE email = ? COLLATE NOCASE AND id <> ?", email,
                     except_user);
  return st.step();
}

Response put_email(Context& ctx) {
  auto [email, user] = read_address_change(ctx);
  auto& db = ctx.db();
  auto uid = ctx.user_id();
  if (to_lower_ascii(email) == to_lower_ascii(user.email))
    throw ApiError::field("email", "new-email-must-differ");
  if (email_taken(db, email, uid)) throw ApiError::field("email", "email-already-taken");

  // Company owners get the mailed-code path and everyone else switches at once. The same flag is
  // returned as requires_confirmation.
  bool confirm = owns_a_company(db, uid);
  db::Transaction tx(db);
  if (confirm) {
    // The new address waits as the pending code's target. users.email stays unchanged until
    // confirm_email.
    start_confirmation(db, uid, kPurposeEmail, email);
  } else {
    // In the immediate path the new address has not been proven, so email_verified_at is cleared.
    // Any pending email-change code is also deleted, so an older confirmation cannot overwrite
    // this address later.
    db.exec("UPDATE users SET email = ?, updated_at = ? WHERE id = ?", email, db::now(), uid);
    ensure_profile(db, uid);
    db.exec(
        "UPDATE security_profiles SET email_verified_at = NULL, updated_at = ? WHERE user_id = ?",
        db::now(), uid);
    db.exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", uid, kPurposeEmail);
    // The notice goes to the old address held in user, which was read before the update.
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
  // check_code returns the pending target address and raises the given error code when nothing is
  // pending.
  std::string new_email = check_code(ctx, kPurposeEmail, "no-pending-email-change");
  // The address is checked again because another account may have taken it while the code was
  // pending.
  if (email_taken(db, new_email, uid)) throw ApiError::field("email", "email-already-taken");
  auto user = load_user_row(db, uid);
  db::Transaction tx(db);
  auto now = db::now();
  db.exec("UPDATE users SET email = ?, updated_at = ? WHERE id = ?", new_email, now, uid);
  ensure_profile(db, uid);
  // Here the new address counts as verified, because the code was received at that mailbox.
  db.exec("UPDATE security_profiles SET email_verified_at = ?, updated_at = ? WHERE user_id = ?",
          now, now, uid);
  // Deleting the code row makes the code work only once.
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

// Drops only a pending change; users.email is untouched. With nothing pending the delete matches
// no row and the route still reports success.
Response cancel_email(Context& ctx) {
  ctx.db().exec("DELETE FROM security_codes WHERE user_id = ? AND purpose = ?", ctx.user_id(),
                kPurposeEmail);
  return Response::json({{"success", true}});
}

}  // namespace

void install_email_routes(App& app) {
  auto& r = app.router;
  auto g = http::guard::signed_in();
  r.put("user/security/email", g, put_email);
  r.post("user/security/email/confirm", g, confirm_email);
  r.post("user/security/email/resend", g, resend_email);
  r.del("user/security/email", g, cancel_email);
}

}  // namespace kelvane::security
