// Stock movements and item creation shared with the other modules.
#include "stock.hpp"

#include <sqlite3.h>

#include "core/http/message.hpp"
#include "core/money/decimal.hpp"
#include "inventory.hpp"

namespace kelvane::inventory {
namespace {

using http::ApiError;
using money::Decimal;

constexpr std::size_t kNameMax = 255;
constexpr std::size_t kUnitMax = 16;

// Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). "łódź" is
// 6 bytes but 4 code points, so kNameMax limits characters, not storage.
std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Parses decimal text into an exact Decimal. A failure is reported against the given field name,
// so the client sees which input was wrong.
Decimal parse_quantity(const std::string& text, const std::string& field) {
  auto q = Decimal::parse(text);
  if (!q) throw ApiError::field(field, "quantity-must-be-a-number");
  return *q;
}

// The contract says "inside the caller's transaction"; a caller without one still gets
// a write transaction, so the read-modify-write of the balance is never interleaved.
template <typename F>
auto in_write_transaction(db::Connection& conn, F&& work) {
  // SQLite reports autocommit as 0 while a transaction is open. The caller's transaction is then
  // reused, and its commit or rollback covers this work too.
  if (sqlite3_get_autocommit(conn.handle()) == 0) return work();
  db::Transaction tx(conn);
  auto result = work();
  tx.commit();
  return result;
}

// Reads the current quantity and adds the signed delta. It then writes the item's new quantity and
// a movement row holding the delta and the resulting balance, so the latest movement's balance
// matches the stored quantity.
std::int64_t record_in_transaction(db::Connection& conn, const MovementInput& in) {
  const Decimal delta = parse_quantity(in.quantity, "quantity");
  if (in.kind.empty()) throw ApiError::field("kind", "kind-is-required");
  // The company filter makes another company's item look absent, so the caller gets 404 and
  // nothing is changed.
  auto st = conn.query("SELECT quantity FROM inventory_items WHERE id = ? AND company_id = ?",
                       in.item_id, in.company_id);
  if (!st.step()) throw ApiError::not_found("inventory-item-not-found");
  const Decimal current = Decimal::parse(st.text(0)).value_or(Decimal());
  const Decimal balance = current + delta;
  // Example: stored "10" plus delta "-3" gives 7, which is recorded. A delta of "-12" would give
  // -2 and is refused before anything is written.
  if (balance.sign() < 0) throw ApiError::field("quantity", "quantity-below-zero");
  const auto now = db::now();
  conn.exec("UPDATE inventory_items SET quantity = ?, updated_at = ? WHERE id = ?",
            balance.to_string(), now, in.item_id);
  // An empty reference_type or note is stored as NULL rather than as empty text.
  conn.exec(
      "INSERT INTO inventory_movements (company_id, item_id, quantity, balance, kind, "
      "reference_type, reference_id, user_id, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?)",
      in.company_id, in.item_id, delta.to_string(), balance.to_string(), in.kind,
      in.reference_type.empty() ? std::optional<std::string>() : in.reference_type, in.reference_id,
      in.user_id,
      in.note.empty() ? std::optional<std::string>() : std::optional<std::string>(in.note), now);
  return conn.last_insert_id();
}

// Measures the screens show, taken from the attributes other modules send.
std::optional<std::string> measure(const nlohmann::json& attributes, const char* key) {
  // An absent key, a non-numeric value or a negative value gives NULL in the measure column rather
  // than an error.
  if (!attributes.is_object() || !attributes.contains(key)) return std::nullopt;
  auto d = Decimal::from_json(attributes.at(key));
  if (!d || d->sign() < 0) return std::nullopt;
  return d->to_string();
}

// Validates everything first and reports all field errors in one throw. It then inserts the item
// with quantity '0' and lets the opening movement raise it, so the quantity always equals the
// balance of the movements.
std::int64_t create_in_transaction(db::Connection& conn, const NewItem& in) {
  http::FieldErrors errors;
  std::string name = in.name;
  // A name made only of spaces, tabs or line breaks counts as missing. The name itself is stored
  // untrimmed.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
    errors.add("name", "name-is-required");
  } else if (utf8_length(name) > kNameMax) {
    errors.add("name", "name-exceeds-maximum-length");
  }
  const std::string unit = in.unit.empty() ? "szt" : in.unit;
  // The unit limit counts bytes, unlike the name limit, which counts code points.
  if (unit.size() > kUnitMax) errors.add("unit", "unit-exceeds-maximum-length");
  auto opening = Decimal::parse(in.quantity.empty() ? "0" : in.quantity);
  if (!opening) {
    errors.add("quantity", "quantity-must-be-a-number");
  } else if (opening->sign() < 0) {
    errors.add("quantity", "quantity-below-zero");
  }
  if (in.type_id) {
    auto t = conn.query("SELECT 1 FROM inventory_types WHERE id = ? AND company_id = ?",
                        *in.type_id, in.company_id);
    if (!t.step()) errors.add("type_ids", "type-id-does-not-exist");
  }
  if (!in.attributes.is_object()) errors.add("attributes", "attributes-must-be-an-object");
  errors.throw_if_any();

  // Items from a cut plan or a recovery get kind "recovery", a source type, the reference id as
  // source id and the operation "cutting". Any other origin leaves those source columns NULL.
  const bool recovered = in.reference_type == "cut-plan" || in.reference_type == "recovery";
  const auto now = db::now();
  const auto attrs = in.attributes.is_object() ? in.attributes : nlohmann::json::object();
  // The thickness_mm attribute lands in the height column. location_changed_at is set only when a
  // location is given.
  conn.exec(
      "INSERT INTO inventory_items (company_id, listing_number, name, kind, unit, quantity, "
      "location, location_changed_at, length, width, height, attributes, reference_type, "
      "reference_id, source_type, source_id, source_operation, created_by, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, '0', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      in.company_id, new_listing_number(conn), name, recovered ? "recovery" : "material", unit,
      in.location, in.location ? std::optional<std::int64_t>(now) : std::nullopt,
      measure(attrs, "length_mm"), measure(attrs, "width_mm"), measure(attrs, "thickness_mm"),
      attrs.dump(), in.reference_type.empty() ? std::optional<std::string>() : in.reference_type,
      in.reference_id,
      recovered ? std::optional<std::string>(in.reference_type == "cut-plan" ? "cute_plan"
                                                                             : "inventory_item")
                : std::nullopt,
      recovered ? in.reference_id : std::nullopt,
      recovered ? std::optional<std::string>("cutting") : std::nullopt, in.user_id, now, now);
  const auto id = conn.last_insert_id();
  if (in.type_id) {
    conn.exec("INSERT INTO inventory_item_types (item_id, type_id) VALUES (?, ?)", id, *in.type_id);
  }
  refresh_search_text(conn, id);
  // Example: an opening of "12.5" writes a movement of +12.5 with balance 12.5. An opening of "0"
  // writes no movement at all.
  if (!opening->is_zero()) {
    MovementInput m;
    m.company_id = in.company_id;
    m.item_id = id;
    m.quantity = opening->to_string();
    m.kind = in.kind.empty() ? "adjustment" : in.kind;
    m.reference_type = in.reference_type;
    m.reference_id = in.reference_id;
    m.user_id = in.user_id;
    record_in_transaction(conn, m);
  }
  return id;
}

}  // namespace

// Each public entry point runs inside the caller's transaction when one is open, and in its own
// write transaction otherwise.
std::int64_t record_movement(db::Connection& conn, const MovementInput& in) {
  return in_write_transaction(conn, [&] { return record_in_transaction(conn, in); });
}

std::int64_t create_item(db::Connection& conn, const NewItem& in) {
  return in_write_transaction(conn, [&] { return create_in_transaction(conn, in); });
}

// Returns the stored decimal text unparsed. An item of another company gives nullopt, just like a
// missing item.
std::optional<std::string> item_quantity(db::Connection& conn, std::int64_t company_id,
                                         std::int64_t item_id) {
  auto st = conn.query("SELECT quantity FROM inventory_items WHERE id = ? AND company_id = ?",
                       item_id, company_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

}  // namespace kelvane::inventory
