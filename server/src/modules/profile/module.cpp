// The signed-in person's own profile, creating a company, and the selected
// company's marketplace standing. No tables of its own: it writes the core's
// users, companies and memberships.
#include "core/app.hpp"
#include "modules/profile/profile.hpp"

namespace kelvane::profile {
namespace {

const ModuleRegistration registration{Module{
    .name = "profile",
    .order = 100,
    .migrations = {},
    .install = install_routes,
    .seed_demo = nullptr,
}};

}  // namespace
}  // namespace kelvane::profile
