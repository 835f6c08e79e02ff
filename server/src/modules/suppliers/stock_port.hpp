#pragma once
// The one place the restocking code touches warehouse stock: item look-ups, stock
// movements of receipts and returns, and the figures behind the low-stock list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/db.hpp"
#include "core/money/decimal.hpp"

namespace kelvane::suppliers::stock {

struct Item {
  std::int64_t id = 0;
  std::string name;
  money::Decimal quantity;
};

// The item of the company, or nullopt.
std::optional<Item> find_item(db::Connection& conn, std::int64_t company_id, std::int64_t item_id);

// Adds `delta` (signed) to the item's stock, recorded as a movement of `kind` that points at
// the restocking order. Inside the caller's transaction; throws the inventory's errors.
void move(db::Connection& conn, std::int64_t company_id, std::int64_t item_id,
          const money::Decimal& delta, const std::string& kind, std::int64_t order_id,
          std::optional<std::int64_t> user_id, const std::string& note);

// A new item with no stock (a substitute accepted as a new product); answers its id.
std::int64_t create_item(db::Connection& conn, std::int64_t company_id, const std::string& name,
                         std::int64_t order_id, std::optional<std::int64_t> user_id);

// Every item of the company with what the low-stock list needs.
struct StockRow {
  std::int64_t id = 0;
  std::string name;
  std::string listing_number;
  std::string kind;
  money::Decimal quantity;
  std::optional<money::Decimal> min_stock;  // the item's own minimum, when set
  money::Decimal used;                      // stock taken out since `used_since`
  std::vector<std::string> types;
};
std::vector<StockRow> items(db::Connection& conn, std::int64_t company_id, std::int64_t used_since);

// Items whose name or listing number contains `text`, at most `limit`.
std::vector<Item> search(db::Connection& conn, std::int64_t company_id, const std::string& text,
                         int limit);

}  // namespace kelvane::suppliers::stock
