// The objects a label can point at, looked up in the caller's company.
#include "core/money/decimal.hpp"
#include "labels.hpp"

namespace kelvane::labels {

std::optional<Labelable> find_labelable(db::Connection& conn, std::int64_t company_id,
                                        const std::string& type, std::int64_t id) {
  if (type == "inventory_item") {
    auto st = conn.query(
        "SELECT name, listing_number, coalesce(location, ''), status, coalesce(sku, ''), "
        "quantity, unit FROM inventory_items WHERE id = ? AND company_id = ?",
        id, company_id);
    if (!st.step()) return std::nullopt;
    static const std::map<std::string, std::string> statuses = {
        {"available", "Dostępny"}, {"assigned", "Przypisany"}, {"for_sale", "Na sprzedaż"},
        {"sold", "Sprzedany"},     {"used_up", "Zużyty"},      {"damaged", "Uszkodzony"}};
    Labelable l{st.text(0), st.text(1), st.text(2), "", json::object()};
    auto s = statuses.find(st.text(3));
    l.status_label = s == statuses.end() ? st.text(3) : s->second;
    if (!st.text(4).empty()) l.additional_info["SKU"] = st.text(4);
    auto q = money::Decimal::parse(st.text(5));
    l.additional_info["Ilość"] = (q ? q->to_string() : st.text(5)) + " " + st.text(6);
    return l;
  }
  if (type == "order") {
    auto st =
        conn.query("SELECT title, order_number, status FROM orders WHERE id = ? AND company_id = ?",
                   id, company_id);
    if (!st.step()) return std::nullopt;
    return Labelable{st.text(0), st.text(1), "", st.text(2), json::object()};
  }
  // Assets, rental machines and consumable parts have no records in this server yet.
  return std::nullopt;
}

}  // namespace kelvane::labels
