#pragma once
// Suppliers, their products and restocking orders of a company: shared declarations.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/http/context.hpp"
#include "core/money/decimal.hpp"

namespace kelvane::suppliers {

void install_routes(App& app);
void install_supplier_routes(App& app);
void install_order_routes(App& app);
void install_receipt_routes(App& app);
void install_low_stock_routes(App& app);
void install_invitation_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// Quantities and money travel as exact decimals and are stored as 1/10000 units.
json e4_json(std::int64_t v);
json e4_json(const std::optional<std::int64_t>& v);
money::Decimal from_e4(std::int64_t v);
std::int64_t to_e4(const money::Decimal& d);
// A decimal of at most 4 fraction digits in [min, max]; nullopt when not a number.
std::optional<money::Decimal> read_decimal(const json& v);

json time_json(const std::optional<std::int64_t>& t);

// Display name of a user ("" when unknown).
std::string user_name(db::Connection& conn, std::optional<std::int64_t> user_id);

// Restocking event log entry (inside the caller's transaction).
void add_event(db::Connection& conn, std::int64_t company_id, const std::string& type,
               std::optional<std::int64_t> order_id, std::optional<std::int64_t> supplier_id,
               const json& details = json::object());

// Checks the supplier belongs to the company; 404 `supplier-not-found` otherwise.
void require_supplier(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id);

}  // namespace kelvane::suppliers
