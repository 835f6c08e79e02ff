// Routes of the inventory.
#include "inventory.hpp"

namespace kelvane::inventory {

void install_routes(App&) {}

}  // namespace kelvane::inventory
