// Users, sessions, company membership and permission decisions. Boost-free;
// modules and the live-events code use it through Context.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/db.hpp"
#include "core/http/message.hpp"

namespace kelvane::auth {

// Sessions end after this much inactivity; each verification slides the end.
inline constexpr std::int64_t kSessionIdleSeconds = 30LL * 24 * 3600;

// module -> granted actions ("view", "create", "edit", "delete").
using Permissions = std::map<std::string, std::vector<std::string>>;

struct CurrentUser {
  std::int64_t id = 0;
  std::int64_t session_id = 0;
  std::string email;
  std::string login;
  std::string first_name;
  std::string last_name;
  bool must_change_password = false;
  bool is_platform_operator = false;
};

// The caller's standing in the company named by X-Company-Id.
struct CompanyAccess {
  std::int64_t company_id = 0;
  bool is_owner = false;
  bool is_suspended = false;
  std::optional<std::int64_t> role_id;
  std::string role_name;
  Permissions permissions;
};

// What a route requires beyond a signed-in user.
struct PermissionPair {
  std::string module;  // empty: any active member
  std::string action;
};

enum class Decision { allow, no_module_permission, owner_only };
// The owner passes everything; owner-only routes refuse everybody else.
Decision decide(const CompanyAccess& access, const PermissionPair& need, bool owner_only);
bool has_permission(const CompanyAccess& access, std::string_view module, std::string_view action);

// Module keys and the actions each supports, in the role editor's order.
struct ModuleInfo {
  std::string key;
  std::vector<std::string> actions;
};
const std::vector<ModuleInfo>& modules();
const ModuleInfo* find_module(std::string_view key);

// Secrets. Tokens and codes are random; only their SHA-256 is stored.
std::string random_token();            // 64 hex characters
std::string random_digits(int count);  // one-time codes
std::string sha256_hex(std::string_view data);
std::string hash_password(std::string_view password);  // Argon2id, libsodium string format
bool verify_password(std::string_view stored_hash, std::string_view password);
// Checks `password` against a hash no password matches: the time of a real
// check, for accounts that do not exist. Always false.
bool verify_dummy_password(std::string_view password);

// Sessions.
struct NewSession {
  std::string token;
  std::int64_t session_id;
};
NewSession create_session(db::Connection& db, std::int64_t user_id, std::string_view ip,
                          std::string_view user_agent, std::int64_t now);
// The signed-in user for a bearer token that is neither unknown, revoked nor idle
// too long; slides the expiry (written at most once a minute).
std::optional<CurrentUser> user_by_token(db::Connection& db, std::string_view token,
                                         std::int64_t now);
void revoke_session(db::Connection& db, std::int64_t session_id);
// End the user's open sessions (all, or all but `keep`); answer the ids ended,
// so that their live subscriptions can end too once the change commits.
std::vector<std::int64_t> revoke_all_sessions(db::Connection& db, std::int64_t user_id);
std::vector<std::int64_t> revoke_other_sessions(db::Connection& db, std::int64_t user_id,
                                                std::int64_t keep);
std::optional<CurrentUser> load_user(db::Connection& db, std::int64_t user_id);

// Membership. nullopt when the user is not a member at all.
std::optional<CompanyAccess> company_access(db::Connection& db, std::int64_t user_id,
                                            std::int64_t company_id);
// Companies where the user is an active, not suspended member.
std::vector<std::int64_t> active_company_ids(db::Connection& db, std::int64_t user_id);
bool is_active_member(db::Connection& db, std::int64_t user_id, std::int64_t company_id);

// Permissions as stored (JSON object module -> actions); unknown entries dropped.
Permissions parse_permissions(const json& value);
json permissions_json(const Permissions& p);
Permissions all_permissions();

// The user object of sign-in and session answers.
json user_json(db::Connection& db, const CurrentUser& user);

// Password rules of the password-setting forms: 8..255 characters, Unicode
// lower and upper case letters, a digit. Adds codes to `errors` under `field`.
void check_new_password(http::FieldErrors& errors, const std::string& field,
                        const std::string& password);
bool has_lower_upper(std::string_view utf8);
// The sign-in form trims what is typed, so a password that starts or ends with a
// blank could never be used; such passwords are refused when they are set.
bool has_surrounding_space(std::string_view password);

}  // namespace kelvane::auth
