/*
 * Finds the company's stock items whose quantity is at or below a minimum and attaches to each the
 * offers of its active suppliers. Supplier links are first loaded into a map keyed by item; then
 * each row from stock::items is checked, given a usage-based forecast, a critical flag and
 * suggested quantities per offer, and the list is sorted most urgent first.
 */
#include "low_stock.hpp"

#include <algorithm>
#include <map>

namespace kelvane::suppliers {

std::vector<LowItem> low_stock(db::Connection& conn, std::int64_t company_id) {
  std::map<std::int64_t, std::vector<SupplierOffer>> offers;
  {
    // Links with a priority come first, lowest number first, unprioritised ones last, then by name
    // and id; this order makes the first offer the first choice.
    auto st = conn.query(
        "SELECT l.inventory_item_id, s.id, s.name, l.priority, l.unit_cost_e4, "
        "l.declared_stock_e4, l.supplier_sku, l.min_stock_level_e4, l.reorder_quantity_e4 "
        "FROM supplier_items l JOIN suppliers s ON s.id = l.supplier_id "
        "WHERE l.company_id = ? AND s.company_id = ? AND s.status = 'active' "
        "ORDER BY coalesce(l.priority, 1000000), s.name, s.id",
        company_id, company_id);
    while (st.step()) {
      SupplierOffer o;
      o.supplier_id = st.i64(1);
      o.name = st.text(2);
      o.priority = st.opt_i64(3);
      if (auto v = st.opt_i64(4)) o.unit_cost = from_e4(*v);
      if (auto v = st.opt_i64(5)) o.declared_stock = from_e4(*v);
      o.sku = st.opt_text(6);
      o.min_stock = from_e4(st.i64(7));
      o.reorder_quantity = from_e4(st.i64(8));
      offers[st.i64(0)].push_back(o);
    }
  }
  // Usage is counted over the last 90 days, and the forecast divides it back into a daily rate.
  const auto since = db::now() - 90 * 86400;
  std::vector<LowItem> out;
  for (auto& row : stock::items(conn, company_id, since)) {
    auto& mine = offers[row.id];
    money::Decimal min;
    if (row.min_stock && row.min_stock->sign() > 0) {
      min = *row.min_stock;
    } else {
      for (const auto& o : mine) min = std::max(min, o.min_stock);
    }
    if (min.sign() <= 0 || row.quantity > min) continue;
    LowItem li;
    li.min_stock = min;
    li.deficit = min - row.quantity;
    if (row.used.sign() > 0) {
      // Example: 45 used in 90 days gives 0.5 a day; 3 in stock divided by 0.5, rounded down,
      // forecasts 6 days, which is under 7 and so critical.
      const auto per_day = money::Decimal::divide(row.used, money::Decimal::from_int(90), 6);
      const auto days = row.quantity.sign() <= 0 ? money::Decimal()
                                                 : money::Decimal::divide(row.quantity, per_day, 0,
                                                                          money::Rounding::down);
      li.forecast_days = days.to_units(0);
    }
    li.critical = row.quantity.sign() <= 0 || (li.forecast_days && *li.forecast_days < 7);
    for (auto o : mine) {
      o.suggested_quantity =
          std::max({o.reorder_quantity, li.deficit, money::Decimal::from_int(1)});
      li.offers.push_back(o);
    }
    li.item = std::move(row);
    out.push_back(std::move(li));
  }
  // Critical items first, then larger deficits, then lower item id.
  std::sort(out.begin(), out.end(), [](const LowItem& a, const LowItem& b) {
    if (a.critical != b.critical) return a.critical;
    if (a.deficit != b.deficit) return a.deficit > b.deficit;
    return a.item.id < b.item.id;
  });
  return out;
}

json offer_json(const SupplierOffer& o, bool cheapest) {
  auto dec = [](const std::optional<money::Decimal>& d) {
    return d ? d->to_json() : json(nullptr);
  };
  return {{"id", o.supplier_id},
          {"name", o.name},
          {"priority", o.priority ? json(*o.priority) : json(nullptr)},
          {"unit_cost", dec(o.unit_cost)},
          {"declared_stock", dec(o.declared_stock)},
          {"supplier_sku", o.sku ? json(*o.sku) : json(nullptr)},
          {"suggested_quantity", o.suggested_quantity.to_json()},
          {"is_cheapest", cheapest}};
}

}  // namespace kelvane::suppliers
