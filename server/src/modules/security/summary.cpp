// The security page's summary: identity, password age, sessions, recovery.
#include <set>
#include <string>
#include <tuple>

#include "modules/security/account.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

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
  // With no stored fingerprint, only the fingerprint is recorded and the date is left as it is. A
  // missing date then falls back to the account creation time.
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
  // Only users with a login name look up a company code.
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
  // Devices are counted as distinct guessed (name, platform, browser, type) tuples. Two sessions
  // from the same browser on one machine count once, and all sessions with unparsed agents count
  // as one device.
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

Response get_summary(Context& ctx) {
  return Response::json(summary_json(ctx));
}

}  // namespace

void install_summary_routes(App& app) {
  app.router.get("user/security", http::guard::signed_in(), get_summary);
}

}  // namespace kelvane::security
