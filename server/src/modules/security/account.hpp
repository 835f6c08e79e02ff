// Pieces shared by the account security flows: the user's row, the password
// re-check, the confirmation codes mailed for address changes, and the
// recovery summary. Internal to the security module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"

namespace kelvane::security {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

inline constexpr const char* kPurposeEmail = "email-change";
inline constexpr const char* kPurposeRecovery = "recovery-email";

std::string string_field(const json& body, const char* name);

struct UserRow {
  std::string email;
  std::string password_hash;
  std::string login;
  std::int64_t created_at = 0;
  std::string phone_code;
  std::string phone;
  std::optional<std::int64_t> last_company_id;
};

UserRow load_user_row(db::Connection& db, std::int64_t user_id);
bool owns_a_company(db::Connection& db, std::int64_t user_id);
// Checks the caller's password sent in `field`; wrong passwords are limited per user.
void require_password(Context& ctx, const UserRow& user, const std::string& password,
                      const char* field, const char* missing_code);
// The password fingerprint lets the summary notice a change made by another
// flow (reset, initial password) that did not record its date.
std::string fingerprint(const std::string& password_hash);
void ensure_profile(db::Connection& db, std::int64_t user_id);
void notify(db::Connection& db, const std::string& to, const std::string& kind,
            const std::string& subject, const std::string& body);

// The sign-in and backup address forms send a new address and the current password;
// both are checked before anything else about the address.
struct AddressChange {
  std::string email;
  UserRow user;
};
AddressChange read_address_change(Context& ctx);

// Confirmation codes (e-mail change, backup address).
struct PendingCode {
  std::int64_t id = 0;
  std::string target;
  std::string code_hash;
  int attempts = 0;
  std::int64_t expires_at = 0;
  std::int64_t sent_at = 0;
};
std::optional<PendingCode> pending(db::Connection& db, std::int64_t user_id, const char* purpose);
// Replaces any pending code of this purpose and mails a fresh one.
void start_confirmation(db::Connection& db, std::int64_t user_id, const char* purpose,
                        const std::string& target);
void resend(Context& ctx, const char* purpose, const char* none_code);
// Checks the body's `code` against the pending one; answers its target.
std::string check_code(Context& ctx, const char* purpose, const char* none_code);

// The `recovery` object of the summary and the recovery answers.
json recovery_json(db::Connection& db, std::int64_t user_id);

struct ActiveSession {
  std::int64_t id;
  std::string ip;
  std::string user_agent;
  std::int64_t created_at;
  std::int64_t last_active_at;
};
std::vector<ActiveSession> active_sessions(db::Connection& db, std::int64_t user_id);

// Routes of each flow.
void install_summary_routes(App& app);
void install_email_routes(App& app);
void install_password_routes(App& app);
void install_recovery_routes(App& app);
void install_session_routes(App& app);

}  // namespace kelvane::security
