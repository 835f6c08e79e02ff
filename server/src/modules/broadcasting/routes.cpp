/*
 * HTTP handlers for authorising live-event channel subscriptions and for reading and writing a
 * user's notification settings, plus the access rules for channels. register_channel_rules
 * installs resolvers into the shared live::channel_access() registry, which broadcasting_auth
 * consults before asking the hub to sign, so the rules must be in place before auth requests
 * arrive. The settings handlers load notification_settings rows into StoredChoices and leave
 * defaults, validation and merging to notification_settings.cpp; a PUT upserts only the keys it
 * sends.
 */
#include "modules/broadcasting/routes.hpp"

#include <cstdlib>
#include <string>

#include "core/auth/auth.hpp"
#include "core/live/channel_access.hpp"
#include "core/live/hub.hpp"
#include "modules/broadcasting/notification_settings.hpp"

namespace kelvane::broadcasting {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// The authoriser sends JSON; the protocol's stock clients send a form.
std::pair<std::string, std::string> read_auth_request(const http::Request& req) {
  // The header is lower-cased so the match ignores case, and starts_with accepts suffixes such as
  // a charset. Any other type is read as JSON; missing or non-string fields become empty and are
  // reported as required.
  std::string content_type = req.header("content-type");
  for (auto& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (content_type.starts_with("application/x-www-form-urlencoded")) {
    auto form = http::parse_query_string(req.body);
    return {form["socket_id"], form["channel_name"]};
  }
  json body = req.json_body();
  auto text = [&](const char* name) {
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
  };
  return {text("socket_id"), text("channel_name")};
}

Response broadcasting_auth(Context& ctx) {
  auto [socket_id, channel] = read_auth_request(ctx.req);
  http::FieldErrors errors;
  if (socket_id.empty())
    errors.add("socket_id", "required");
  else if (!live::is_valid_socket_id(socket_id))
    errors.add("socket_id", "invalid-socket-id");
  if (channel.empty())
    errors.add("channel_name", "required");
  else if (!live::is_valid_channel_name(channel))
    errors.add("channel_name", "invalid-channel-name");
  errors.throw_if_any();

  // Access is checked before hub availability, so a refused user gets 403 even when live events
  // are off.
  if (!live::channel_access().may_join(ctx.db(), ctx.user_id(), channel))
    throw ApiError::forbidden("channel-access-denied");
  if (!ctx.app.hub) throw ApiError(503, "live-events-unavailable");
  // The signature binds the socket id, the channel, and the caller's user and session ids.
  return Response::json({{"auth", ctx.app.hub->authorize(socket_id, channel,
                                                         {ctx.user_id(), ctx.user->session_id})}});
}

// Holds only the rows actually stored; events without a row take their defaults later in
// groups_json or in the PUT loop.
StoredChoices load_choices(db::Connection& conn, std::int64_t user_id) {
  StoredChoices stored;
  auto st = conn.query(
      "SELECT event_key, email_enabled, push_enabled FROM notification_settings WHERE user_id = ?",
      user_id);
  while (st.step()) stored[st.text(0)] = {st.boolean(1), st.boolean(2)};
  return stored;
}

Response get_notification_settings(Context& ctx) {
  return Response::json(groups_json(load_choices(ctx.db(), ctx.user_id())));
}

Response put_notification_settings(Context& ctx) {
  // Validation runs before the transaction opens, so a 422 leaves the table untouched.
  auto changes = parse_settings_update(ctx.body());
  auto& conn = ctx.db();
  {
    db::Transaction tx(conn);
    // Read inside the transaction so that two quick toggles of different
    // events both survive (each request changes only the keys it sends).
    StoredChoices stored = load_choices(conn, ctx.user_id());
    const auto now = db::now();
    for (const auto& [key, change] : changes) {
      // Never null here, because parse_settings_update throws for any key that is not in the
      // catalog.
      const NotificationEvent& event = *find_notification_event(key);
      ChannelChoice current{event.email_default, event.push_default};
      if (auto it = stored.find(key); it != stored.end()) current = it->second;
      ChannelChoice next = apply_change(event, current, change);
      // An upsert on (user_id, event_key). Every row written by one request shares a single
      // timestamp, and always_on events are stored as {true,true}.
      conn.exec(
          "INSERT INTO notification_settings (user_id, event_key, email_enabled, push_enabled, "
          "updated_at) "
          "VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id, event_key) DO UPDATE SET "
          "email_enabled = excluded.email_enabled, push_enabled = excluded.push_enabled, "
          "updated_at = excluded.updated_at",
          ctx.user_id(), key, next.email, next.push, now);
    }
    tx.commit();
  }
  // Re-read after commit, so the reply shows the stored state for every event, including those the
  // request did not send.
  return Response::json(groups_json(load_choices(conn, ctx.user_id())));
}

// Test-only: publishes ".production.updated" on the caller's company channel,
// standing in for the production writes of later modules.
Response test_publish(Context& ctx) {
  json body = ctx.body();
  // The payload is the "data" object, or empty. A string "action" overrides any action inside
  // data, and "test.ping" is used only when neither supplies one.
  json payload = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
  if (auto it = body.find("action"); it != body.end() && it->is_string()) payload["action"] = *it;
  if (!payload.contains("action")) payload["action"] = "test.ping";
  const std::string channel = live::channels::company_production(ctx.company_id());
  // The subscriber count is taken before publishing and is 0 when there is no hub; publish is
  // still called with that hub value.
  std::size_t subscribers = ctx.app.hub ? ctx.app.hub->subscriber_count(channel) : 0;
  live::publish(ctx.app.hub, channel, live::events::production_updated, payload);
  return Response::json({{"channel", channel}, {"subscribers", subscribers}}, 202);
}

}  // namespace

// Only the exact value "1" enables the hooks; "true" or "01" do not.
bool test_hooks_enabled() {
  const char* v = std::getenv("KELVANE_TEST_HOOKS");
  return v && std::string_view(v) == "1";
}

// company_production channels require active membership, read from the database at join time.
// user_messages channels admit only the user they name, with no database read.
void register_channel_rules() {
  auto& access = live::channel_access();
  access.set_resolver(live::ChannelKind::company_production,
                      [](db::Connection& conn, std::int64_t user, std::int64_t company) {
                        return auth::is_active_member(conn, user, company);
                      });
  access.set_resolver(live::ChannelKind::user_messages,
                      [](db::Connection&, std::int64_t user, std::int64_t channel_user) {
                        return user == channel_user;
                      });
}

void install_routes(App& app) {
  auto& r = app.router;
  r.post("broadcasting/auth", http::guard::signed_in(), broadcasting_auth);
  r.get("user/notification-settings", http::guard::signed_in(), get_notification_settings);
  r.put("user/notification-settings", http::guard::signed_in(), put_notification_settings);
  // Decided once, at install time; changing the variable later neither adds nor removes the route.
  if (test_hooks_enabled()) r.post("test-hooks/live/publish", http::guard::member(), test_publish);
}

}  // namespace kelvane::broadcasting
