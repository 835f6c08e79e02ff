// Routes of the account security page and the devices page, one file per flow.
// Every route acts on the signed-in user only; nothing here takes a user id
// from the caller.
#include "modules/security/account.hpp"
#include "modules/security/security.hpp"

namespace kelvane::security {

void install_routes(App& app) {
  install_summary_routes(app);
  install_email_routes(app);
  install_password_routes(app);
  install_recovery_routes(app);
  install_session_routes(app);
}

}  // namespace kelvane::security
