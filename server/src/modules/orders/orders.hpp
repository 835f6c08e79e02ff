#pragma once
// Customer orders: schema, routes, totals and demo data.
#include <cstdint>
#include <string>

#include "core/app.hpp"

namespace kelvane::orders {

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

}  // namespace kelvane::orders
