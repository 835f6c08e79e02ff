// The objects a label can point at, looked up in the caller's company.
#include "core/money/decimal.hpp"
#include "labels.hpp"

namespace kelvane::labels {

// Returns nullopt when the object does not exist, belongs to another company, or has a type other
// than inventory_item, order or renting_equipment. For the three handled types it fills the name,
// identifier, location and status text, and puts any type-specific extras into additional_info
// under Polish keys.
std::optional<Labelable> find_labelable(db::Connection& conn, std::int64_t company_id,
                                        const std::string& type, std::int64_t id) {
  if (type == "inventory_item") {
    auto st = conn.query(
        "SELECT name, listing_number, coalesce(location, ''), status, coalesce(sku, ''), "
        "quantity, unit FROM inventory_items WHERE id = ? AND company_id = ?",
        id, company_id);
    if (!st.step()) return std::nullopt;
    // Known status codes map to Polish display text. An unknown code is shown exactly as it is
    // stored, both here and for rental equipment below.
    static const std::map<std::string, std::string> statuses = {
        {"available", "Dostępny"}, {"assigned", "Przypisany"}, {"for_sale", "Na sprzedaż"},
        {"sold", "Sprzedany"},     {"used_up", "Zużyty"},      {"damaged", "Uszkodzony"}};
    Labelable l{st.text(0), st.text(1), st.text(2), "", json::object()};
    auto s = statuses.find(st.text(3));
    l.status_label = s == statuses.end() ? st.text(3) : s->second;
    if (!st.text(4).empty()) l.additional_info["SKU"] = st.text(4);
    // The quantity is re-rendered through Decimal when it parses; otherwise the stored text is
    // kept. In both cases the unit follows after a single space.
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
  if (type == "renting_equipment") {
    auto st = conn.query(
        "SELECT name, status, quantity_available FROM renting_equipment WHERE id = ? AND "
        "company_id = ?",
        id, company_id);
    if (!st.step()) return std::nullopt;
    static const std::map<std::string, std::string> statuses = {{"active", "Aktywna"},
                                                                {"inactive", "Nieaktywna"},
                                                                {"maintenance", "Serwis"},
                                                                {"for_sale", "Na sprzedaż"},
                                                                {"sold", "Sprzedana"}};
    // Rental equipment has no stored number, so the identifier is built from the row id: id 17
    // gives "M-17".
    Labelable l{st.text(0), "M-" + std::to_string(id), "", "", json::object()};
    auto s = statuses.find(st.text(1));
    l.status_label = s == statuses.end() ? st.text(1) : s->second;
    l.additional_info["Ilość"] = std::to_string(st.i64(2)) + " szt.";
    auto c = conn.query(
        "SELECT group_concat(c.name, ', ') FROM renting_equipment_categories ec JOIN "
        "renting_categories c ON c.id = ec.category_id WHERE ec.equipment_id = ?",
        id);
    // group_concat returns one row even when the equipment has no categories, but its value is
    // NULL. The "Kategoria" key is therefore added only when at least one category is linked.
    if (c.step() && c.opt_text(0)) l.additional_info["Kategoria"] = *c.opt_text(0);
    return l;
  }
  // Assets and consumable parts have no records in this server yet.
  return std::nullopt;
}

}  // namespace kelvane::labels
