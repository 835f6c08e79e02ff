// Sign-in, invitation sign-up, password reset, forced password change,
// session verification and push tokens: one file per flow.
#include "modules/auth/flows.hpp"

namespace kelvane::modules::auth_routes {
namespace {

void install(App& app) {
  install_sign_in_routes(app);
  install_sign_up_routes(app);
  install_password_reset_routes(app);
  install_initial_password_routes(app);
  install_push_token_routes(app);
}

const ModuleRegistration registration{Module{"auth", 10, {}, install, nullptr}};

}  // namespace
}  // namespace kelvane::modules::auth_routes
