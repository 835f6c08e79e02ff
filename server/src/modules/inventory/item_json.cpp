// The item record as the screens read it.
#include "core/money/decimal.hpp"
#include "inventory.hpp"
#include "photos.hpp"

namespace kelvane::inventory {
namespace {

// Label for a field's value, or nullptr when the field or the value is unknown; callers fall back
// to the raw value for kind and status and to null for condition.
const char* label_of(const std::string& field, const std::string& value) {
  static const std::map<std::string, std::map<std::string, const char*>> labels = {
      {"status",
       {{"available", "Dostępny"},
        {"assigned", "Przypisany"},
        {"for_sale", "Na sprzedaż"},
        {"sold", "Sprzedany"},
        {"used_up", "Zużyty"},
        {"damaged", "Uszkodzony"}}},
      {"kind", {{"material", "Materiał"}, {"recovery", "Odzysk"}}},
      {"condition",
       {{"new", "Nowy"},
        {"like_new", "Jak nowy"},
        {"good", "Dobry"},
        {"fair", "Przeciętny"},
        {"poor", "Słaby"},
        {"for_parts", "Na części"}}}};
  auto f = labels.find(field);
  if (f == labels.end()) return nullptr;
  auto v = f->second.find(value);
  return v == f->second.end() ? nullptr : v->second;
}

// Null when the text is missing or does not parse as a decimal.
json number_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto d = money::Decimal::parse(*text);
  return d ? d->to_json() : json(nullptr);
}

json text_or_null(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// Supplier tables are looked up in sqlite_master first, so items still serialise when those tables
// do not exist.
bool has_table(db::Connection& conn, const char* name) {
  auto st = conn.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", name);
  return st.step();
}

// The item's own supplier first, then the suppliers that list it.
json suppliers_json(db::Connection& conn, std::int64_t company_id, std::int64_t item_id,
                    std::optional<std::int64_t> own) {
  json out = json::array();
  if (!has_table(conn, "suppliers")) return out;
  // The own supplier is listed only when it belongs to the same company.
  if (own) {
    auto st = conn.query("SELECT id, name FROM suppliers WHERE id = ? AND company_id = ?", *own,
                         company_id);
    if (st.step()) out.push_back({{"id", st.i64(0)}, {"name", st.text(1)}});
  }
  if (!has_table(conn, "supplier_items")) return out;
  auto st = conn.query(
      "SELECT DISTINCT s.id, s.name FROM supplier_items l JOIN suppliers s ON s.id = "
      "l.supplier_id WHERE l.inventory_item_id = ? AND l.company_id = ? AND s.company_id = ? "
      "ORDER BY s.name",
      item_id, company_id, company_id);
  // DISTINCT merges several listing rows of one supplier, and the own supplier is skipped so it is
  // never listed twice.
  while (st.step())
    if (!own || st.i64(0) != *own) out.push_back({{"id", st.i64(0)}, {"name", st.text(1)}});
  return out;
}

// Display name of a label format; "" for any format not listed.
const char* format_label(const std::string& format) {
  if (format == "qr_code") return "QR code";
  if (format == "barcode_128") return "Barcode (Code 128)";
  if (format == "barcode_ean13") return "Barcode (EAN-13)";
  if (format == "datamatrix") return "DataMatrix";
  return "";
}

}  // namespace

// Joins the item row with its suppliers, photos, types and newest label into the screens' record,
// or returns null when the id is not in the company.
json item_json(db::Connection& conn, std::int64_t company_id, std::int64_t item_id) {
  auto st = conn.query(
      "SELECT id, listing_number, name, kind, status, sku, description, notes, location, "
      "location_changed_at, condition, unit, quantity, min_stock_level, length, width, height, "
      "weight, volume, area, estimated_price, price_currency, attributes, supplier_id, "
      "source_type, source_id, source_operation, source_notes, created_at, updated_at "
      "FROM inventory_items WHERE id = ? AND company_id = ?",
      item_id, company_id);
  if (!st.step()) return nullptr;
  const std::string kind = st.text(3), status = st.text(4);
  const auto condition = st.opt_text(10);
  // A quantity that does not parse is treated as a zero Decimal instead of failing.
  const auto quantity = money::Decimal::parse(st.text(12)).value_or(money::Decimal());
  const auto min_stock = st.opt_i64(13);
  // The assignment and sale fields are fixed: nothing assigned, available equals quantity, no
  // listing.
  json item = {
      {"id", st.i64(0)},
      {"listing_number", st.text(1)},
      {"name", st.text(2)},
      {"kind", kind},
      {"kind_label", label_of("kind", kind) ? json(label_of("kind", kind)) : json(kind)},
      {"status", status},
      {"status_label",
       label_of("status", status) ? json(label_of("status", status)) : json(status)},
      {"sku", text_or_null(st.opt_text(5))},
      {"description", text_or_null(st.opt_text(6))},
      {"notes", text_or_null(st.opt_text(7))},
      {"location", text_or_null(st.opt_text(8))},
      {"location_changed_at", st.is_null(9) ? json(nullptr) : json(db::iso_time(st.i64(9)))},
      {"condition", text_or_null(condition)},
      {"condition_label", condition && label_of("condition", *condition)
                              ? json(label_of("condition", *condition))
                              : json(nullptr)},
      {"unit", st.text(11)},
      {"quantity", quantity.to_json()},
      {"min_stock_level", min_stock ? json(*min_stock) : json(nullptr)},
      {"assigned_quantity", 0},
      {"available_quantity", quantity.to_json()},
      {"has_active_assignments", false},
      {"active_assignments_count", 0},
      {"is_low_stock",
       min_stock && *min_stock > 0 && quantity <= money::Decimal::from_int(*min_stock)},
      {"length", number_or_null(st.opt_text(14))},
      {"width", number_or_null(st.opt_text(15))},
      {"height", number_or_null(st.opt_text(16))},
      {"weight", number_or_null(st.opt_text(17))},
      {"volume", number_or_null(st.opt_text(18))},
      {"area", number_or_null(st.opt_text(19))},
      {"estimated_price", number_or_null(st.opt_text(20))},
      {"price_currency", st.text(21)},
      {"attributes", json::parse(st.text(22), nullptr, false)},
      {"supplier_id", st.is_null(23) ? json(nullptr) : json(st.i64(23))},
      {"suppliers", suppliers_json(conn, company_id, item_id, st.opt_i64(23))},
      {"photos", photos_json(conn, item_id)},
      {"is_for_sale", status == "for_sale"},
      {"sale_listing", nullptr},
      {"assignments", json::array()},
      {"created_at", db::iso_time(st.i64(28))},
      {"updated_at", db::iso_time(st.i64(29))},
  };
  // Parsing without exceptions yields a discarded value on invalid JSON, which is replaced here by
  // an empty object.
  if (item["attributes"].is_discarded()) item["attributes"] = json::object();
  json images = json::array();
  // Images are the photos' urls in the order photos_json gives; the first becomes primary_image,
  // or null when there are none.
  for (const auto& p : item["photos"]) images.push_back(p["url"]);
  item["primary_image"] = images.empty() ? json(nullptr) : images.front();
  item["images"] = std::move(images);
  // A source object is given only when source_type is set; its other parts may each be null.
  if (auto source_type = st.opt_text(24)) {
    item["source"] = {{"type", *source_type},
                      {"id", st.is_null(25) ? json(nullptr) : json(st.i64(25))},
                      {"operation", text_or_null(st.opt_text(26))},
                      {"notes", text_or_null(st.opt_text(27))}};
  } else {
    item["source"] = nullptr;
  }
  json types = json::array();
  // Types come through the link table, ordered by the type's sort_order and then id.
  auto t = conn.query(
      "SELECT t.id, t.name, t.slug, t.color FROM inventory_item_types it JOIN inventory_types t "
      "ON t.id = it.type_id WHERE it.item_id = ? ORDER BY t.sort_order, t.id",
      item_id);
  while (t.step()) {
    types.push_back({{"id", t.i64(0)},
                     {"name", t.text(1)},
                     {"slug", t.text(2)},
                     {"color", text_or_null(t.opt_text(3))}});
  }
  item["types"] = std::move(types);
  item["label"] = nullptr;
  // At most one label: an active one first, otherwise the newest by id.
  auto l = conn.query(
      "SELECT id, code, label_format, status FROM labels WHERE company_id = ? AND "
      "labelable_type = 'inventory_item' AND labelable_id = ? ORDER BY status = 'active' DESC, "
      "id DESC LIMIT 1",
      company_id, item_id);
  if (l.step()) {
    const std::string status = l.text(3);
    item["label"] = {{"id", l.i64(0)},
                     {"code", l.text(1)},
                     {"label_format", l.text(2)},
                     {"format_label", format_label(l.text(2))},
                     {"status", status},
                     {"status_label", status == "active"    ? "Active"
                                      : status == "revoked" ? "Revoked"
                                                            : "Expired"}};
  }
  return item;
}

}  // namespace kelvane::inventory
