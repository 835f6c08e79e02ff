/*
 * Helpers shared by the suppliers module's route files. Amounts are stored as integers counting
 * ten-thousandths (e4), and these helpers convert between those integers, decimals and JSON,
 * turning absent values into JSON null. install_routes registers each of the module's route
 * groups.
 */
#include "suppliers.hpp"

namespace kelvane::suppliers {

json e4_json(std::int64_t v) {
  return from_e4(v).to_json();
}

json e4_json(const std::optional<std::int64_t>& v) {
  if (!v) return nullptr;
  return e4_json(*v);
}

money::Decimal from_e4(std::int64_t v) {
  return money::Decimal::from_units(v, 4);
}

// Rounds half up to four fraction digits, so 1.23455 becomes 12346.
std::int64_t to_e4(const money::Decimal& d) {
  return d.to_units(4, money::Rounding::half_up);
}

// Values with more than four fraction digits are rejected rather than rounded: 0.12345 gives
// nullopt, while 0.1234 is accepted.
std::optional<money::Decimal> read_decimal(const json& v) {
  auto d = money::Decimal::from_json(v);
  if (!d || d->fraction_digits() > 4) return std::nullopt;
  // Far beyond any stock or price, and safely inside the stored 1/10000 integers.
  if (*d > money::Decimal::from_int(100000000000LL) ||
      *d < money::Decimal::from_int(-100000000000LL))
    return std::nullopt;
  return d;
}

json time_json(const std::optional<std::int64_t>& t) {
  if (!t) return nullptr;
  return db::iso_time(*t);
}

// Gives an empty string for no id or an unknown user, and falls back to the email when the trimmed
// first-and-last name is empty.
std::string user_name(db::Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return "";
  auto st = conn.query("SELECT trim(first_name || ' ' || last_name), email FROM users WHERE id = ?",
                       *user_id);
  if (!st.step()) return "";
  auto name = st.text(0);
  return name.empty() ? st.text(1) : name;
}

void add_event(db::Connection& conn, std::int64_t company_id, const std::string& type,
               std::optional<std::int64_t> order_id, std::optional<std::int64_t> supplier_id,
               const json& details) {
  conn.exec(
      "INSERT INTO restocking_events (company_id, type, order_id, supplier_id, details, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?)",
      company_id, type, order_id, supplier_id, details.dump(), db::now());
}

// A supplier that belongs to another company gets the same 404 as one that does not exist.
void require_supplier(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id) {
  auto st = conn.query("SELECT 1 FROM suppliers WHERE id = ? AND company_id = ?", supplier_id,
                       company_id);
  if (!st.step()) throw http::ApiError::not_found("supplier-not-found");
}

void install_routes(App& app) {
  install_supplier_routes(app);
  install_order_routes(app);
  install_receipt_routes(app);
  install_low_stock_routes(app);
  install_invitation_routes(app);
}

}  // namespace kelvane::suppliers
