// The sessions list of the security and devices pages, and closing sessions.
#include "core/auth/auth.hpp"
#include "core/live/channel_access.hpp"
#include "modules/security/account.hpp"
#include "modules/security/security_rules.hpp"

namespace kelvane::security {
namespace {

// Device fields are re-parsed from the stored user agent on each call, and empty guesses are sent
// as null. City and country are always null.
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

// Results keep the order from active_sessions, most recently active first. is_current marks the
// caller's own session.
Response get_sessions(Context& ctx) {
  json results = json::array();
  for (const auto& s : active_sessions(ctx.db(), ctx.user_id()))
    results.push_back(session_json(s, ctx.user->session_id));
  return Response::json({{"results", results}});
}

Response delete_session(Context& ctx) {
  auto id = ctx.id_param("id", "session-not-found");
  // The caller's own session is refused with 422 before any database write.
  if (id == ctx.user->session_id) throw ApiError(422, "cannot-revoke-current-session");
  // Another user's session answers exactly like an unknown one.
  int n = ctx.db().exec(
      "UPDATE sessions SET revoked_at = ? WHERE id = ? AND user_id = ? AND revoked_at IS NULL AND "
      "expires_at > ?",
      db::now(), id, ctx.user_id(), db::now());
  // Zero updated rows covers an unknown id, another user's session, and an already revoked or
  // expired one.
  if (n == 0) throw ApiError::not_found("session-not-found");
  // Live subscriptions are closed only after the session row has been revoked.
  live::end_session_subscriptions(ctx.app.hub, {id});
  return Response::json({{"success", true}});
}

Response delete_other_sessions(Context& ctx) {
  // Ends every other active session of the user and reports how many ended. The current session
  // stays open.
  auto ended = auth::revoke_other_sessions(ctx.db(), ctx.user_id(), ctx.user->session_id);
  live::end_session_subscriptions(ctx.app.hub, ended);
  return Response::json({{"revoked_sessions", static_cast<int>(ended.size())}});
}

}  // namespace

// A session is active when it is not revoked and has not expired at the time of the query.
// Sessions with the same last_active_at are ordered by higher id first.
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

void install_session_routes(App& app) {
  auto& r = app.router;
  auto g = http::guard::signed_in();
  r.get("user/sessions", g, get_sessions);
  r.del("user/sessions/{id}", g, delete_session);
  r.del("user/sessions", g, delete_other_sessions);
}

}  // namespace kelvane::security
