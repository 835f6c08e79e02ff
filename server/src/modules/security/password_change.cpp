// Changing the password from the security page; the other sessions close.
#include "core/auth/auth.hpp"
#include "core/live/channel_access.hpp"
#include "modules/security/account.hpp"

namespace kelvane::security {
namespace {

// All three fields are validated together so every field error comes back at once. The current
// password is checked against the stored account only after that, and no write happens before it
// passes.
Response put_password(Context& ctx) {
  auto body = ctx.body();
  std::string current = string_field(body, "current_password");
  std::string password = string_field(body, "password");
  std::string confirmation = string_field(body, "password_confirmation");
  FieldErrors errors;
  // Only presence is checked here. Whether the password is correct is decided after the user row
  // is loaded.
  if (current.empty()) errors.add("current_password", "current-password-is-required");
  auth::check_new_password(errors, "password", password);
  // The mismatch error is skipped when the new password already failed its own rules, so one
  // problem is not reported twice.
  if (!errors.has("password") && password != confirmation)
    errors.add("password_confirmation", "passwords-do-not-match");
  errors.throw_if_any();

  auto& db = ctx.db();
  auto uid = ctx.user_id();
  auto user = load_user_row(db, uid);
  require_password(ctx, user, current, "current_password", "current-password-is-required");
  // Compared as plain text, so entering the current password again as the new one is refused.
  if (password == current) throw ApiError::field("password", "new-password-must-differ");

  std::string hash = auth::hash_password(password);
  db::Transaction tx(db);
  auto now = db::now();
  // Clearing must_change_password means a forced change is also completed through this route.
  db.exec(
      "UPDATE users SET password_hash = ?, must_change_password = 0, updated_at = ? WHERE id = ?",
      hash, now, uid);
  ensure_profile(db, uid);
  // Storing the fingerprint of the new hash lets summary_json tell that this change is already
  // dated.
  db.exec(
      "UPDATE security_profiles SET password_changed_at = ?, password_fingerprint = ?, updated_at "
      "= ? WHERE user_id = ?",
      now, fingerprint(hash), now, uid);
  // revoke_other_sessions returns the ids it ended, and the caller's own session stays open.
  auto ended = auth::revoke_other_sessions(db, uid, ctx.user->session_id);
  notify(db, user.email, "password-changed", "Kelvane: hasło zostało zmienione",
         "Hasło do Twojego konta zostało zmienione, a pozostałe sesje zamknięte. Jeśli to nie Ty, "
         "zresetuj hasło.");
  tx.commit();
  // Live subscriptions are closed only after the commit, so a failed commit closes none of them.
  live::end_session_subscriptions(ctx.app.hub, ended);
  return Response::json({{"revoked_sessions", static_cast<int>(ended.size())}});
}

}  // namespace

void install_password_routes(App& app) {
  app.router.put("user/security/password", http::guard::signed_in(), put_password);
}

}  // namespace kelvane::security
