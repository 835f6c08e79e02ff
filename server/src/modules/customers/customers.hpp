#pragma once
// Customer directory of a company: routes, storage and demo data.
#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "customer_rules.hpp"

namespace kelvane::customers {

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// Inserts a validated customer; answers its id. Runs inside the caller's transaction.
std::int64_t insert_customer(db::Connection& conn, std::int64_t company_id, const CustomerInput& in,
                             std::int64_t created_by);

// Lower-case, accent-folded text the list search matches against.
std::string search_text_of(const CustomerInput& in);

}  // namespace kelvane::customers
