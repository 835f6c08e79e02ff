// Inventory: schema, routes and demo data.
#include "inventory.hpp"
#include "photos.hpp"

namespace kelvane::inventory {
namespace {

// After customers; before the modules that take stock (receipts, cut plans) and labels.
const ModuleRegistration registration{Module{
    .name = "inventory",
    .order = 40,
    .migrations = {{1, kInventoryV1}, {2, kInventoryPhotosV2}},
    .install = install_routes,
    .seed_demo = seed_demo,
    .permissions = {{"inventory", "warehouse"}},
}};

}  // namespace
}  // namespace kelvane::inventory
