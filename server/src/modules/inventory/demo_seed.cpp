// Demo stock of the workshop.
#include "inventory.hpp"

namespace kelvane::inventory {

void seed_demo(App&, db::Connection&, const DemoSeed&) {}

}  // namespace kelvane::inventory
