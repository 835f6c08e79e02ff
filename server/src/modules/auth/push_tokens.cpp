// Push tokens of the mobile shell.
#include "modules/auth/flows.hpp"

namespace kelvane::modules::auth_routes {
namespace {

// Registers a push token for the signed-in user. Token and platform lengths are counted in bytes
// (512 and 32). The optional device name is counted in UTF-8 characters (up to 120).
Response add_push_token(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  std::string platform = http::trim(http::get_string(body, "platform", e));
  std::string device = http::trim(http::get_string(body, "device_name", e));
  if (token.empty())
    e.add("token", "token-is-required");
  else if (token.size() > 512)
    e.add("token", "token-exceeds-maximum-length");
  if (platform.empty())
    e.add("platform", "platform-is-required");
  else if (platform.size() > 32)
    e.add("platform", "platform-exceeds-maximum-length");
  if (http::utf8_length(device) > 120) e.add("device_name", "device-name-exceeds-maximum-length");
  e.throw_if_any();
  // The upsert is keyed on (user_id, token). Sending the same token again only refreshes platform
  // and device_name; created_at keeps its first value.
  ctx.db().exec(
      "INSERT INTO push_tokens (user_id, token, platform, device_name, created_at) VALUES (?, ?, "
      "?, ?, ?)"
      " ON CONFLICT (user_id, token) DO UPDATE SET platform = excluded.platform, device_name = "
      "excluded.device_name",
      ctx.user_id(), token, platform, device, db::now());
  // The answer is 201 both for a new row and for an updated one.
  return Response::json({{"message", "push-token-saved"}}, 201);
}

// Deletes only the signed-in user's row for that token. An unknown token still answers
// push-token-removed.
Response remove_push_token(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  if (token.empty()) e.add("token", "token-is-required");
  e.throw_if_any();
  ctx.db().exec("DELETE FROM push_tokens WHERE user_id = ? AND token = ?", ctx.user_id(), token);
  return Response::json({{"message", "push-token-removed"}});
}

}  // namespace

// Adding uses the signed_in guard while removal uses signed_in_any, the same guard as the forced
// password change.
void install_push_token_routes(App& app) {
  auto& r = app.router;
  r.post("user/push-tokens", guard::signed_in(), add_push_token);
  r.del("user/push-tokens", guard::signed_in_any(), remove_push_token);
}

}  // namespace kelvane::modules::auth_routes
