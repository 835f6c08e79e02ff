// Item body rules: limits of the item form and the codes of each field.
#include "item_rules.hpp"

#include <set>

#include "core/money/decimal.hpp"
#include "core/text/rich_text.hpp"
#include "inventory.hpp"

namespace kelvane::inventory {
namespace {

using db::Value;
using money::Decimal;

// Allowed values for condition, source.type and source.operation.
const std::set<std::string> kConditions = {"new", "like_new", "good", "fair", "poor", "for_parts"};
const std::set<std::string> kSourceTypes = {"inventory_item", "board_card", "quote", "cute_plan"};
const std::set<std::string> kOperations = {"cutting",      "disassembly", "leftover",
                                           "reprocessing", "return",      "other"};
// Upper limit shared by quantity and min_stock_level.
constexpr std::int64_t kMaxQuantity = 100'000;

// A non-negative number up to 100,000,000, or null; codes "<code>-must-be-a-number" etc.
void measure(http::FieldReader& r, const json& body, const std::string& key,
             const std::string& code, db::Values& values) {
  // An absent key leaves the column unchanged; null or "" clears it; a valid number is stored as
  // its decimal string.
  if (!body.contains(key)) return;
  const auto& v = body.at(key);
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
    values.emplace_back(key, Value::null());
    return;
  }
  auto d = Decimal::from_json(v);
  if (!d) return r.add(key, code + "-must-be-a-number");
  if (d->sign() < 0) return r.add(key, code + "-must-be-non-negative");
  if (*d > Decimal::from_int(100'000'000)) return r.add(key, code + "-exceeds-maximum-value");
  values.emplace_back(key, Value::of(d->to_string()));
}

// False when the table does not exist, so the reference counts as missing; the name is always a
// literal from this file.
bool table_has_row(db::Connection& conn, const char* table, std::int64_t company, std::int64_t id) {
  auto exists = conn.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table);
  if (!exists.step()) return false;
  auto st = conn.query(std::string("SELECT 1 FROM ") + table + " WHERE id = ? AND company_id = ?",
                       id, company);
  return st.step();
}

}  // namespace

// Collects each accepted field as a column value and every problem as a field error, then throws
// them all at once; when updating, only keys present in the body are touched.
ItemBody read_item_body(http::Context& ctx, const json& body, bool creating) {
  ItemBody out;
  out.raw = body;
  out.creating = creating;
  http::FieldReader r(body, "");
  auto& values = out.values;
  auto& conn = ctx.db();

  // kind is read only on creation; an update cannot change it.
  if (creating) {
    const auto kind = body.value("kind", json(nullptr));
    if (kind.is_null() || (kind.is_string() && kind.get<std::string>().empty())) {
      r.add("kind", "kind-is-required");
    } else if (!kind.is_string() || (kind != "material" && kind != "recovery")) {
      r.add("kind", "kind-must-be-material-or-recovery");
    } else {
      values.emplace_back("kind", Value::of(kind.get<std::string>()));
    }
  }
  // Required on creation; when r.text has already recorded an error, "name-is-required" is not
  // added as well.
  if (creating || r.has("name")) {
    auto name = r.text("name", 255);
    if (name) {
      values.emplace_back("name", Value::of(*name));
    } else if (!r.has_error("name")) {
      r.add("name", "name-is-required");
    }
  }
  for (const char* key : {"sku", "location"}) {
    if (!r.has(key)) continue;
    // The SKU is limited to 100 characters and the location to 255.
    auto v = r.text(key, std::string(key) == "sku" ? 100 : 255);
    if (!r.has_error(key)) values.emplace_back(key, Value::of(v));
  }
  if (r.has("description")) {
    auto v = r.rich_text("description", 10'000, 200'000);
    if (!r.has_error("description")) values.emplace_back("description", Value::of(v));
  }
  if (r.has("notes")) {
    // A separate reader turns any error from the notes into the single code
    // "notes-exceed-maximum-length".
    http::FieldReader notes_reader(body, "");
    auto v = notes_reader.rich_text("notes", 5'000, 100'000);
    if (!notes_reader.ok()) {
      r.add("notes", "notes-exceed-maximum-length");
    } else {
      values.emplace_back("notes", Value::of(v));
    }
  }
  // The unit defaults to "szt", which allows only whole numbers: with "mb", 2.5 passes, while with
  // "szt" it is rejected. On creation the at-least-one check comes before the sign check, so -1
  // reports "quantity-must-be-at-least-one".
  if (creating || body.contains("quantity")) {
    const auto& q = body.contains("quantity") ? body.at("quantity") : json(nullptr);
    auto d = q.is_null() ? std::optional<Decimal>() : Decimal::from_json(q);
    const std::string unit = body.value("unit", std::string("szt"));
    if (!d) {
      r.add("quantity", q.is_null() ? "quantity-is-required" : "quantity-must-be-an-integer");
    } else if (unit == "szt" && d->fraction_digits() > 0) {
      r.add("quantity", "quantity-must-be-an-integer");
    } else if (creating && *d < Decimal::from_int(1)) {
      r.add("quantity", "quantity-must-be-at-least-one");
    } else if (d->sign() < 0) {
      r.add("quantity", "quantity-must-be-non-negative");
    } else if (*d > Decimal::from_int(kMaxQuantity)) {
      r.add("quantity", "quantity-exceeds-maximum-value");
    } else {
      // Quantity is kept apart from values, in out.quantity.
      out.quantity = d->to_string();
    }
  }
  if (body.contains("unit")) {
    auto unit = r.text("unit", 16);
    // An empty result from r.text is stored as "szt".
    if (!r.has_error("unit")) values.emplace_back("unit", Value::of(unit.value_or("szt")));
  }
  if (body.contains("min_stock_level")) {
    const auto& m = body.at("min_stock_level");
    if (m.is_null() || (m.is_string() && m.get<std::string>().empty())) {
      values.emplace_back("min_stock_level", Value::null());
    } else {
      auto d = Decimal::from_json(m);
      if (!d || d->fraction_digits() > 0) {
        r.add("min_stock_level", "min-stock-level-must-be-an-integer");
      } else if (d->sign() < 0) {
        r.add("min_stock_level", "min-stock-level-must-be-non-negative");
      } else if (*d > Decimal::from_int(kMaxQuantity)) {
        r.add("min_stock_level", "min-stock-level-exceeds-maximum-value");
      } else {
        // Stored as an integer with no fraction digits.
        values.emplace_back("min_stock_level", Value::of(d->to_units(0)));
      }
    }
  }
  // Each key is also its own error-code prefix, e.g. "width-must-be-a-number".
  for (const char* key : {"length", "width", "height", "weight", "volume", "area"})
    measure(r, body, key, key, values);
  measure(r, body, "estimated_price", "estimated-price", values);
  if (body.contains("price_currency")) {
    const auto& c = body.at("price_currency");
    if (!c.is_string() || c.get<std::string>().size() != 3) {
      r.add("price_currency", "price-currency-must-be-3-characters");
    } else {
      std::string code = c.get<std::string>();
      // Upper-cased, so "eur" is stored as "EUR".
      for (auto& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      values.emplace_back("price_currency", Value::of(code));
    }
  }
  if (body.contains("condition")) {
    const auto& c = body.at("condition");
    if (c.is_null() || (c.is_string() && c.get<std::string>().empty())) {
      values.emplace_back("condition", Value::null());
    } else if (!c.is_string() || !kConditions.contains(c.get<std::string>())) {
      r.add("condition", "invalid-condition-value");
    } else {
      values.emplace_back("condition", Value::of(c.get<std::string>()));
    }
  }
  if (body.contains("attributes")) {
    const auto& a = body.at("attributes");
    if (!a.is_null() && !a.is_object()) {
      r.add("attributes", "attributes-must-be-an-object");
    } else {
      values.emplace_back("attributes", Value::of(a.is_null() ? "{}" : a.dump()));
    }
  }
  if (body.contains("type_ids")) {
    const auto& ids = body.at("type_ids");
    if (!ids.is_array()) {
      r.add("type_ids", "type-ids-must-be-an-array");
    } else {
      std::vector<std::int64_t> list;
      for (const auto& v : ids) {
        // A non-integer id becomes 0 and fails; checking stops at the first bad id, and duplicates
        // are dropped while the first order is kept.
        std::int64_t id = v.is_number_integer() ? v.get<std::int64_t>() : 0;
        auto st = conn.query("SELECT 1 FROM inventory_types WHERE id = ? AND company_id = ?", id,
                             ctx.company_id());
        if (id <= 0 || !st.step()) {
          r.add("type_ids", "type-id-does-not-exist");
          break;
        }
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
      }
      out.type_ids = std::move(list);
    }
  }
  if (body.contains("supplier_id")) {
    const auto& s = body.at("supplier_id");
    if (s.is_null()) {
      values.emplace_back("supplier_id", Value::null());
    } else if (!s.is_number_integer() ||
               !table_has_row(conn, "suppliers", ctx.company_id(), s.get<std::int64_t>())) {
      r.add("supplier_id", "supplier-does-not-exist");
    } else {
      values.emplace_back("supplier_id", Value::of(s.get<std::int64_t>()));
    }
  }
  // More than 20 photos is an error; the photos themselves are not read here.
  if (body.contains("photos") && body.at("photos").is_array() && body.at("photos").size() > 20)
    r.add("photos", "too-many-images");
  // Only a recovery being created reads the source; an absent operation defaults to "cutting".
  if (creating && body.value("kind", json(nullptr)) == "recovery" && body.contains("source") &&
      !body.at("source").is_null()) {
    const auto& src = body.at("source");
    const auto type = src.value("type", json(nullptr));
    const auto op = src.value("operation", json("cutting"));
    const auto id = src.value("id", json(nullptr));
    if (type.is_null()) {
      r.add("source.type", "source-type-is-required");
    } else if (!type.is_string() || !kSourceTypes.contains(type.get<std::string>())) {
      r.add("source.type", "invalid-source-type-value");
    } else {
      values.emplace_back("source_type", Value::of(type.get<std::string>()));
    }
    if (id.is_null()) {
      r.add("source.id", "source-id-is-required");
    } else if (!id.is_number_integer() || id.get<std::int64_t>() <= 0) {
      // A non-integer or non-positive id gets the same code as a missing one.
      r.add("source.id", "source-id-is-required");
    } else {
      values.emplace_back("source_id", Value::of(id.get<std::int64_t>()));
      // A recovered piece of one of our own items must name an item of this company.
      if (type == "inventory_item" &&
          !table_has_row(conn, "inventory_items", ctx.company_id(), id.get<std::int64_t>()))
        r.add("source.id", "source-does-not-exist");
    }
    if (op.is_null()) {
      r.add("source.operation", "source-operation-is-required");
    } else if (!op.is_string() || !kOperations.contains(op.get<std::string>())) {
      r.add("source.operation", "invalid-source-operation-value");
    } else {
      values.emplace_back("source_operation", Value::of(op.get<std::string>()));
    }
    const auto notes = src.value("notes", json(nullptr));
    // A notes value that is not a string is ignored, and an empty string is not stored.
    if (notes.is_string()) {
      if (notes.get<std::string>().size() > 5000) {
        r.add("source.notes", "source-notes-exceed-maximum-length");
      } else if (!notes.get<std::string>().empty()) {
        values.emplace_back("source_notes", Value::of(notes.get<std::string>()));
      }
    }
  }
  // Nothing is returned while any field error is pending.
  r.throw_if_any();
  return out;
}

}  // namespace kelvane::inventory
