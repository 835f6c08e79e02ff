// Stock of the inventory: items and the movements that make up their quantities.
// Other modules (receipts, cut-plan remnants) call these inside their own transaction.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/db/db.hpp"

namespace kelvane::inventory {

// One stock change. Quantities are exact decimal text ("12.5", "-3"), never binary floating point.
struct MovementInput {
  std::int64_t company_id = 0;
  std::int64_t item_id = 0;
  std::string quantity;        // signed delta
  std::string kind;            // "receipt", "return", "issue", "adjustment", "remnant", ...
  std::string reference_type;  // "restock-order", "cut-plan", ... or ""
  std::optional<std::int64_t> reference_id;
  std::optional<std::int64_t> user_id;
  std::string note;
};

// Records the movement and updates the item's quantity, inside the CALLER's transaction.
// Throws the kit's HTTP error (404 item not in the company, 422 code "quantity-below-zero", ...).
std::int64_t record_movement(db::Connection& conn, const MovementInput& in);

struct NewItem {
  std::int64_t company_id = 0;
  std::optional<std::int64_t> type_id;
  std::string name;
  std::string unit;            // "szt", "m2", "mb", "kg", ...
  std::string quantity = "0";  // opening stock, recorded as a movement of `kind`
  std::string kind = "adjustment";
  std::optional<std::string> location;
  nlohmann::json attributes = nlohmann::json::object();  // e.g. {"length_mm":..., "material":...}
  std::string reference_type;  // where the item came from ("cut-plan", ...)
  std::optional<std::int64_t> reference_id;
  std::optional<std::int64_t> user_id;
};

// Creates an item (and its opening movement) inside the CALLER's transaction; returns its id.
std::int64_t create_item(db::Connection& conn, const NewItem& in);

// Current quantity as exact decimal text; nullopt when the item is not in the company.
std::optional<std::string> item_quantity(db::Connection& conn, std::int64_t company_id,
                                         std::int64_t item_id);

}  // namespace kelvane::inventory
