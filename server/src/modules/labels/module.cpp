// Labels: schema, routes and demo data.
#include "labels.hpp"

namespace kelvane::labels {
namespace {

// After the modules whose objects carry labels (inventory, orders).
const ModuleRegistration registration{Module{
    .name = "labels",
    .order = 45,
    .migrations = {{1, kLabelsV1}},
    .install = install_routes,
    .seed_demo = seed_demo,
    .permissions = {{"labels", "warehouse"}},
}};

}  // namespace
}  // namespace kelvane::labels
