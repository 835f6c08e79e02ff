#pragma once
// Customer directory of a company: table, routes and demo data.
#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "core/http/list_runner.hpp"
#include "customer_rules.hpp"

namespace kelvane::customers {

const db::Table& customers_table();
const http::ListDef& list_def();
// The company-keyed text index of the list search.
const db::TextIndex& customers_text_index();

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);
// The customers category of the global search (companies/search).
json search_category(http::Context& ctx, const std::string& like, int limit, std::int64_t& total);

// Inserts a validated customer; answers its id. Runs inside the caller's transaction.
std::int64_t insert_customer(db::Connection& conn, std::int64_t company_id, const CustomerInput& in,
                             std::int64_t created_by);

}  // namespace kelvane::customers
