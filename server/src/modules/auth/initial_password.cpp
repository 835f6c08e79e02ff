// The forced change of a password an administrator set.
#include "core/auth/auth.hpp"
#include "core/live/channel_access.hpp"
#include "modules/auth/flows.hpp"
#include "modules/security/security.hpp"

namespace kelvane::modules::auth_routes {
namespace {

Response initial_password(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string password = http::get_string(body, "password", e);
  std::string confirmation = http::get_string(body, "password_confirmation", e);
  // Checked after reading the body but before any field error is thrown. A user who needs no
  // change gets 409 even for an invalid form.
  if (!ctx.user->must_change_password) throw ApiError(409, "password-change-not-required");
  auth::check_new_password(e, "password", password);
  if (confirmation != password) e.add("password_confirmation", "passwords-do-not-match");
  e.throw_if_any();
  auto& db = ctx.db();
  {
    // The block ends this read before the transaction opens. When no row is found, the
    // same-password check is skipped.
    auto st = db.query("SELECT password_hash FROM users WHERE id = ?", ctx.user_id());
    if (st.step() && auth::verify_password(st.text(0), password)) {
      throw ApiError::field("password", "new-password-must-differ");
    }
  }
  // Hashed before the transaction, so the slow hashing is not done while it is open.
  std::string hash = auth::hash_password(password);
  db::Transaction tx(db);
  db.exec(
      "UPDATE users SET password_hash = ?, must_change_password = 0, updated_at = ? WHERE id = ?",
      hash, db::now(), ctx.user_id());
  security::note_password_changed(db, ctx.user_id());
  // Other sessions were opened with the administrator's password; only this one stays.
  auto ended = auth::revoke_other_sessions(db, ctx.user_id(), ctx.user->session_id);
  tx.commit();
  // Live subscriptions are ended only after commit, and only for the sessions actually revoked.
  live::end_session_subscriptions(ctx.app.hub, ended);
  auto user = auth::load_user(db, ctx.user_id());
  // The user is reloaded after the update, so the answer already shows must_change_password
  // cleared.
  return Response::json({{"message", "password-changed"}, {"user", auth::user_json(db, *user)}});
}

}  // namespace

void install_initial_password_routes(App& app) {
  app.router.put("user/security/password/initial", guard::signed_in_any(), initial_password);
}

}  // namespace kelvane::modules::auth_routes
