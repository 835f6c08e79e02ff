// Account security: schema and routes.
#include "modules/security/security.hpp"

namespace kelvane::security {
namespace {

// Version 1 of the module schema. Each table keys its rows by user and cascades on user deletion.
// security_profiles has at most one row per user. security_codes holds one pending code per user
// and purpose through UNIQUE (user_id, purpose).
const char* kSecurityV1 = R"SQL(
CREATE TABLE security_profiles (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  email_verified_at INTEGER,
  password_changed_at INTEGER,
  password_fingerprint TEXT,
  updated_at INTEGER NOT NULL
);

CREATE TABLE recovery_emails (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  verified_at INTEGER NOT NULL
);

-- One pending confirmation per user and purpose ("email-change", "recovery-email").
CREATE TABLE security_codes (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  target TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  sent_at INTEGER NOT NULL,
  UNIQUE (user_id, purpose)
);
)SQL";

// Registers the module under the name "security" with its numbered schema migrations, here version
// 1 only, and a callback that installs its routes on the app.
const ModuleRegistration registration{Module{
    "security",
    10,
    {{1, kSecurityV1}},
    [](App& app) { install_routes(app); },
    nullptr,
}};

}  // namespace
}  // namespace kelvane::security
