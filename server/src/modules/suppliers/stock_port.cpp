/*
 * Bridges the restocking code and the inventory module. `find_item`, `move` and `create_item` go
 * through the inventory module's tables and functions, so movements and new items are recorded the
 * way inventory records them. Each movement and item carries the "restock-order" reference and the
 * order id. `items` builds the low-stock figures in three passes: items first, then outgoing
 * movements and type names joined back to them by id. Stored quantities are text parsed into
 * `Decimal`, and any unparseable value reads as zero rather than failing.
 */
#include "stock_port.hpp"

#include <map>

#include "core/http/list_query.hpp"
#include "core/text/fold.hpp"
#include "modules/inventory/stock.hpp"

namespace kelvane::suppliers::stock {

using money::Decimal;

std::optional<Item> find_item(db::Connection& conn, std::int64_t company_id, std::int64_t item_id) {
  auto st =
      conn.query("SELECT id, name, quantity FROM inventory_items WHERE id = ? AND company_id = ?",
                 item_id, company_id);
  if (!st.step()) return std::nullopt;
  // A quantity that does not parse becomes a zero `Decimal`, so a bad stored value never makes the
  // look-up fail.
  return Item{st.i64(0), st.text(1), Decimal::parse(st.text(2)).value_or(Decimal())};
}

void move(db::Connection& conn, std::int64_t company_id, std::int64_t item_id, const Decimal& delta,
          const std::string& kind, std::int64_t order_id, std::optional<std::int64_t> user_id,
          const std::string& note) {
  inventory::MovementInput in;
  in.company_id = company_id;
  in.item_id = item_id;
  // The signed decimal text carries the direction: a negative delta takes stock out and a positive
  // one adds it.
  in.quantity = delta.to_string();
  in.kind = kind;
  // Tagging the movement with "restock-order" and the order id lets the inventory history point
  // back at the order.
  in.reference_type = "restock-order";
  in.reference_id = order_id;
  in.user_id = user_id;
  in.note = note;
  inventory::record_movement(conn, in);
}

std::int64_t create_item(db::Connection& conn, std::int64_t company_id, const std::string& name,
                         std::int64_t order_id, std::optional<std::int64_t> user_id) {
  inventory::NewItem in;
  in.company_id = company_id;
  in.name = name;
  // Every item created here gets this same fixed unit; the caller cannot choose another.
  in.unit = "szt";
  in.reference_type = "restock-order";
  in.reference_id = order_id;
  in.user_id = user_id;
  return inventory::create_item(conn, in);
}

std::vector<StockRow> items(db::Connection& conn, std::int64_t company_id,
                            std::int64_t used_since) {
  std::vector<StockRow> out;
  // Maps item id to its index in `out`, so the later passes can add to the right row. Movements or
  // types of items filtered out by status find no entry and are skipped.
  std::map<std::int64_t, std::size_t> at;
  {
    auto st = conn.query(
        "SELECT id, name, listing_number, kind, quantity, min_stock_level FROM inventory_items "
        "WHERE company_id = ? AND status NOT IN ('used_up', 'damaged', 'sold') ORDER BY id",
        company_id);
    while (st.step()) {
      StockRow r;
      r.id = st.i64(0);
      r.name = st.text(1);
      r.listing_number = st.text(2);
      r.kind = st.text(3);
      r.quantity = Decimal::parse(st.text(4)).value_or(Decimal());
      // The minimum is stored as a whole number; when the column is null, `min_stock` stays empty
      // rather than zero.
      if (auto m = st.opt_i64(5)) r.min_stock = Decimal::from_int(*m);
      at[r.id] = out.size();
      out.push_back(std::move(r));
    }
  }
  {
    // What left the warehouse: every outgoing movement except corrections and goods sent
    // back to a supplier.
    auto st = conn.query(
        "SELECT item_id, quantity FROM inventory_movements WHERE company_id = ? AND created_at >= "
        "? AND substr(quantity, 1, 1) = '-' AND kind NOT IN ('adjustment', 'return')",
        company_id, used_since);
    // Outgoing quantities are stored with a leading '-', so subtracting them makes `used`
    // positive. For example, movements "-3" and "-2" give 0 - (-3) - (-2) = 5.
    while (st.step())
      if (auto f = at.find(st.i64(0)); f != at.end())
        out[f->second].used -= Decimal::parse(st.text(1)).value_or(Decimal());
  }
  {
    auto st = conn.query(
        "SELECT it.item_id, t.name FROM inventory_item_types it JOIN inventory_types t ON t.id = "
        "it.type_id WHERE t.company_id = ? ORDER BY t.sort_order, t.id",
        company_id);
    // Type names are appended in the types' `sort_order`, then id order, so each item's list comes
    // out in that order.
    while (st.step())
      if (auto f = at.find(st.i64(0)); f != at.end()) out[f->second].types.push_back(st.text(1));
  }
  return out;
}

std::vector<Item> search(db::Connection& conn, std::int64_t company_id, const std::string& text,
                         int limit) {
  std::vector<Item> out;
  // An empty `text` matches every item through `? = ''`. Otherwise the folded text is matched
  // against `search_text`, and the raw text against `listing_number`, both as escaped LIKE
  // patterns. Results are ordered by name case-insensitively, then by id.
  auto st = conn.query(
      "SELECT id, name, quantity FROM inventory_items WHERE company_id = ? AND (? = '' OR "
      "search_text LIKE ? ESCAPE '\\' OR listing_number LIKE ? ESCAPE '\\') ORDER BY name "
      "COLLATE NOCASE, id LIMIT ?",
      company_id, text, http::like_pattern(text::fold_text(text)), http::like_pattern(text),
      static_cast<std::int64_t>(limit));
  while (st.step())
    out.push_back({st.i64(0), st.text(1), Decimal::parse(st.text(2)).value_or(Decimal())});
  return out;
}

}  // namespace kelvane::suppliers::stock
