#pragma once
// Inventory of a company: item types, items and their stock movements.
#include <cstdint>
#include <string>

#include "core/app.hpp"
#include "core/http/list_runner.hpp"
#include "stock.hpp"

namespace kelvane::inventory {

extern const char* const kInventoryV1;

const db::Table& items_table();
const db::Table& types_table();
const http::ListDef& list_def();

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// "INV-2026-08-SI0J5": the year, the month and a random ending not yet used.
std::string new_listing_number(db::Connection& conn);
// Five random characters of an alphabet without look-alikes.
std::string random_ending(std::size_t length = 5);
// Lower-case words joined by hyphens, accents folded: "Płyta MDF" → "plyta-mdf".
std::string slugify(const std::string& name);
// The text the item search matches (folded name, SKU, listing number, location).
std::string item_search_text(db::Connection& conn, std::int64_t item_id);
void refresh_search_text(db::Connection& conn, std::int64_t item_id);

// The item as the screens read it; null when not in the company.
json item_json(db::Connection& conn, std::int64_t company_id, std::int64_t item_id);

}  // namespace kelvane::inventory
