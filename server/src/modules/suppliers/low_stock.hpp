#pragma once
// Items at or below their minimum stock, with the suppliers that can restock them.
#include <optional>
#include <vector>

#include "stock_port.hpp"
#include "suppliers.hpp"

namespace kelvane::suppliers {

struct SupplierOffer {
  std::int64_t supplier_id = 0;
  std::string name;
  std::optional<std::int64_t> priority;
  std::optional<money::Decimal> unit_cost, declared_stock;
  std::optional<std::string> sku;
  money::Decimal min_stock, reorder_quantity;
  money::Decimal suggested_quantity;
};

struct LowItem {
  stock::StockRow item;
  money::Decimal min_stock, deficit;
  std::optional<std::int64_t> forecast_days;  // null without usage in the last 90 days
  bool critical = false;
  std::vector<SupplierOffer> offers;  // first choice first
};

// Low when the stock is at or below the minimum: the item's own, else the highest minimum
// its suppliers' links set. Deficit = minimum − stock; a supplier's suggestion is the
// largest of its reorder quantity, the deficit and 1.
std::vector<LowItem> low_stock(db::Connection& conn, std::int64_t company_id);

json offer_json(const SupplierOffer& o, bool cheapest);

}  // namespace kelvane::suppliers
