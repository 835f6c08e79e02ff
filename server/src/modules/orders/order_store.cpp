/*
 * Writes and reads orders in the database: numbering, saving item and cost rows, recomputing
 * stored totals and payment status, and moving between stages with history. It also copies
 * customer details onto the order, builds the search text, and renders an order or a list page as
 * JSON. Totals are derived state: save_rows stores each row's line amounts, and recompute reads
 * those stored rows plus payments, so it has to run after the rows are saved. refresh_search_text
 * reads the snapshot columns that snapshot_customer writes.
 */
#include "order_store.hpp"

#include <ctime>
#include <map>
#include <set>

#include "core/http/list_query.hpp"
#include "core/http/validate.hpp"
#include "core/text/fold.hpp"
#include "modules/stages/stages.hpp"
#include "money.hpp"

namespace kelvane::orders {
namespace {

using http::ApiError;

json text_or_null(const std::optional<std::string>& s) {
  return s ? json(*s) : json(nullptr);
}
json amount(std::int64_t minor) {
  return money::format_amount(minor);
}

// Unknown codes count as 0% here; read_order rejects them before any rows are saved.
int vat_of(const std::string& code) {
  return money::vat_percent(code).value_or(0);
}

// Unknown values are returned unchanged rather than failing; priority_label does the same.
std::string status_label(const std::string& s) {
  if (s == "active") return "Active";
  if (s == "awaiting_advance") return "Awaiting deposit";
  if (s == "on_hold") return "On hold";
  if (s == "completed") return "Completed";
  if (s == "cancelled") return "Cancelled";
  return s;
}

std::string priority_label(const std::string& p) {
  if (p == "urgent") return "Urgent";
  if (p == "high") return "High";
  if (p == "normal") return "Normal";
  if (p == "low") return "Low";
  return p;
}

// Calendar day in UTC of a time given in epoch seconds, as YYYY-MM-DD.
std::string date_of(std::int64_t epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

// The year comes from the UTC date of `when`. The upsert starts a company's counter for that year
// at 1 or adds 1, and the value is then read back. So the seventh order of a year is
// "ZL-<year>-0007", and the counter restarts each year; numbers past 9999 print with more digits.
std::string next_order_number(db::Connection& conn, std::int64_t company_id, std::int64_t when) {
  const int year = std::stoi(date_of(when).substr(0, 4));
  conn.exec(
      "INSERT INTO order_counters (company_id, year, last_number) VALUES (?, ?, 1)"
      " ON CONFLICT (company_id, year) DO UPDATE SET last_number = last_number + 1",
      company_id, year);
  auto st = conn.query("SELECT last_number FROM order_counters WHERE company_id = ? AND year = ?",
                       company_id, year);
  // The row exists because the statement above just wrote it.
  st.step();
  char buf[48];
  std::snprintf(buf, sizeof buf, "ZL-%d-%04lld", year, static_cast<long long>(st.i64(0)));
  return buf;
}

// Replaces the item list and the cost list only when each was sent, writing every row with its
// position in the request. A row with an id must belong to this order and appear once, and is
// updated in place; other rows are inserted. Saved rows not named in the request are deleted after
// the loop. A rejected row throws at once, after the rows before it were already written on conn.
void save_rows(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
               const OrderInput& in) {
  if (in.has_items) {
    std::set<std::int64_t> existing, kept;
    auto st = conn.query("SELECT id FROM order_items WHERE order_id = ?", order_id);
    while (st.step()) existing.insert(st.i64(0));
    for (std::size_t i = 0; i < in.items.size(); ++i) {
      const auto& it = in.items[i];
      const std::string at = "items." + std::to_string(i) + ".";
      // Line amounts are stored with the row; recompute reads these stored values rather than
      // quantity and price.
      auto line = money::item_line(it.quantity, it.unit_price, it.discount_bp.value_or(0),
                                   vat_of(it.vat_rate));
      // The only failure here is a net above kMaxAmount, reported on the quantity field.
      if (!line) throw ApiError::field(at + "quantity", "item-total-too-high");
      // A row that links any inventory item is rejected.
      if (it.inventory_item_id)
        throw ApiError::field(at + "inventory_item_id", "inventory-item-not-found");
      // kept.insert fails on a second use of the same id, so ids [5, 5] report the second row.
      if (it.id && (!existing.count(*it.id) || !kept.insert(*it.id).second))
        throw ApiError::field(at + "id", "item-not-found");
      const auto pos = static_cast<std::int64_t>(i);
      if (it.id) {
        conn.exec(
            "UPDATE order_items SET position = ?, name = ?, description = ?, quantity = ?,"
            " unit = ?, unit_price = ?, vat_rate = ?, discount_bp = ?, inventory_item_id = ?,"
            " line_net = ?, line_vat = ?, line_gross = ? WHERE id = ? AND order_id = ?",
            pos, it.name, it.description, it.quantity, it.unit, it.unit_price, it.vat_rate,
            it.discount_bp, it.inventory_item_id, line->net, line->vat, line->gross, *it.id,
            order_id);
      } else {
        conn.exec(
            "INSERT INTO order_items (company_id, order_id, position, name, description, quantity,"
            " unit, unit_price, vat_rate, discount_bp, inventory_item_id, line_net, line_vat,"
            " line_gross) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            company_id, order_id, pos, it.name, it.description, it.quantity, it.unit, it.unit_price,
            it.vat_rate, it.discount_bp, it.inventory_item_id, line->net, line->vat, line->gross);
      }
    }
    // Deleting only after the loop means kept is complete, so a row moved to another position is
    // updated, not dropped.
    for (auto id : existing)
      if (!kept.count(id)) conn.exec("DELETE FROM order_items WHERE id = ?", id);
  }
  if (in.has_costs) {
    std::set<std::int64_t> existing, kept;
    auto st = conn.query("SELECT id FROM order_costs WHERE order_id = ?", order_id);
    while (st.step()) existing.insert(st.i64(0));
    for (std::size_t i = 0; i < in.costs.size(); ++i) {
      const auto& c = in.costs[i];
      // A cost's VAT is taken on its whole amount; recompute never applies the order discount to
      // costs.
      const auto line = money::cost_line(c.amount, vat_of(c.vat_rate));
      if (c.id && (!existing.count(*c.id) || !kept.insert(*c.id).second))
        throw ApiError::field("additional_costs." + std::to_string(i) + ".id", "cost-not-found");
      const auto pos = static_cast<std::int64_t>(i);
      if (c.id) {
        conn.exec(
            "UPDATE order_costs SET position = ?, name = ?, description = ?, amount = ?,"
            " vat_rate = ?, vat_amount = ?, total_gross = ? WHERE id = ? AND order_id = ?",
            pos, c.name, c.description, c.amount, c.vat_rate, line.vat, line.gross, *c.id,
            order_id);
      } else {
        conn.exec(
            "INSERT INTO order_costs (company_id, order_id, position, name, description, amount,"
            " vat_rate, vat_amount, total_gross) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            company_id, order_id, pos, c.name, c.description, c.amount, c.vat_rate, line.vat,
            line.gross);
      }
    }
    for (auto id : existing)
      if (!kept.count(id)) conn.exec("DELETE FROM order_costs WHERE id = ?", id);
  }
}

// Rebuilds the order's totals from its stored rows and payments. The order discount is taken off
// each item line and rounded per line before VAT. Example: nets 1000 and 2000 at 10% and 23% VAT
// give 900 with VAT 207 and 1800 with VAT 414, so net is 2700, VAT 621 and discount_total 300.
// Costs then add their stored gross.
void recompute(db::Connection& conn, std::int64_t order_id) {
  std::int64_t discount_bp = 0, required = 0;
  std::string status;
  {
    auto st = conn.query("SELECT discount_bp, required_advance, status FROM orders WHERE id = ?",
                         order_id);
    // A missing order leaves nothing to update.
    if (!st.step()) return;
    discount_bp = st.opt_i64(0).value_or(0);
    required = st.i64(1);
    status = st.text(2);
  }
  std::int64_t gross_items = 0, net = 0, vat = 0;
  {
    auto st = conn.query("SELECT line_net, vat_rate FROM order_items WHERE order_id = ?", order_id);
    while (st.step()) {
      const auto line = money::discounted(st.i64(0), discount_bp, vat_of(st.text(1)));
      // gross_items sums the line nets before the order discount, so gross_items - net is the
      // discount amount.
      gross_items += st.i64(0);
      net += line.net;
      vat += line.vat;
    }
  }
  std::int64_t costs = 0;
  {
    auto st = conn.query("SELECT coalesce(SUM(total_gross), 0) FROM order_costs WHERE order_id = ?",
                         order_id);
    st.step();
    costs = st.i64(0);
  }
  money::Paid paid;
  {
    auto st = conn.query(
        "SELECT type, coalesce(SUM(amount), 0) FROM order_payments WHERE order_id = ? GROUP BY "
        "type",
        order_id);
    while (st.step()) {
      const auto type = st.text(0);
      // Sums are grouped by type; any type other than these three is ignored.
      if (type == "payment") paid.payments = st.i64(1);
      if (type == "advance") paid.advances = st.i64(1);
      if (type == "refund") paid.refunds = st.i64(1);
    }
  }
  const auto final_total = net + vat + costs;
  // An order awaiting a deposit becomes active once advances reach the required amount; with a
  // required amount of 0 this happens on the first recompute.
  if (status == "awaiting_advance" && paid.advances >= required) status = "active";
  conn.exec(
      "UPDATE orders SET net_total = ?, vat_total = ?, discount_total = ?, final_total = ?,"
      " paid_amount = ?, advance_amount = ?, payment_status = ?, status = ? WHERE id = ?",
      net, vat, gross_items - net, final_total, paid.paid(), paid.advances,
      money::payment_status(final_total, paid), status, order_id);
}

// Records a stage change and sets the order status from the target stage. Moving to the current
// stage does nothing. A target that find_stage does not return for the company is an error, while
// a previous stage that is no longer found is recorded with no name.
void move_to_stage(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                   std::optional<std::int64_t> from, std::int64_t to, std::int64_t user_id) {
  if (from && *from == to) return;
  const auto target = stages::find_stage(conn, company_id, to);
  if (!target) throw ApiError::field("stage_id", "stage-not-in-order-preset");
  std::optional<std::string> from_name;
  if (from)
    if (auto f = stages::find_stage(conn, company_id, *from)) from_name = f->name;
  const auto now = db::now();
  conn.exec(
      "INSERT INTO order_stage_history (company_id, order_id, from_stage_id, from_stage_name,"
      " to_stage_id, to_stage_name, changed_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      company_id, order_id, from, from_name, to, target->name,
      user_id > 0 ? std::optional(user_id) : std::nullopt, now);
  // History is written before the order row, and both use the same now so their timestamps match.
  conn.exec(
      "UPDATE orders SET current_stage_id = ?, stage_entered_at = ?, updated_at = ? WHERE id = ?",
      to, now, now, order_id);
  // A final stage completes the order and a cancelling stage cancels it. Any other stage reopens
  // only a completed or cancelled order, leaving statuses such as on_hold as they are.
  if (target->is_final)
    conn.exec("UPDATE orders SET status = 'completed', completed_at = ? WHERE id = ?", now,
              order_id);
  else if (target->is_cancelled)
    conn.exec("UPDATE orders SET status = 'cancelled', completed_at = ? WHERE id = ?", now,
              order_id);
  else  // back to an ordinary stage reopens a closed order
    conn.exec(
        "UPDATE orders SET status = 'active', completed_at = NULL WHERE id = ? AND status IN"
        " ('completed', 'cancelled')",
        order_id);
}

// Copies the customer's current name, contact and address onto the order, so later changes to the
// customer do not show there until this runs again. No customer id leaves the order untouched, and
// a customer of another company is reported as not found.
void snapshot_customer(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                       std::optional<std::int64_t> customer_id) {
  if (!customer_id) return;
  auto st = conn.query(
      "SELECT is_company, name, first_name, last_name, email, phone, address, zip_code, city"
      " FROM customers WHERE id = ? AND company_id = ?",
      *customer_id, company_id);
  if (!st.step()) throw ApiError::field("customer_id", "customer-not-found");
  std::string address = st.text(6);
  const std::string place = http::trim(st.text(7) + " " + st.text(8));
  // The street comes first, then zip and city joined by a space after a comma: parts A, Z and C
  // give "A, Z C", and with no street only "Z C" remains.
  if (!place.empty()) address += (address.empty() ? "" : ", ") + place;
  std::optional<std::string> name = st.opt_text(1);
  // The stored name is kept when present; otherwise first and last name are joined, and if both
  // are blank the name stays null.
  if (!st.boolean(0) || !name) {
    auto person = http::trim(st.text(2) + " " + st.text(3));
    if (!name) name = person.empty() ? std::nullopt : std::optional(person);
  }
  conn.exec(
      "UPDATE orders SET customer_id = ?, snapshot_customer_name = ?,"
      " snapshot_customer_first_name = ?, snapshot_customer_last_name = ?,"
      " snapshot_customer_email = ?, snapshot_customer_phone = ?, snapshot_customer_address = ?"
      " WHERE id = ?",
      *customer_id, name, st.opt_text(2), st.opt_text(3), st.opt_text(4), st.opt_text(5),
      address.empty() ? std::nullopt : std::optional(address), order_id);
}

// Each of the six fields is folded and ended with the unit separator 0x1F, which keeps the fields
// apart in the text. The joined first and last name is appended so a search for the full name has
// one run to match.
void refresh_search_text(db::Connection& conn, std::int64_t order_id) {
  auto st = conn.query(
      "SELECT order_number, title, coalesce(snapshot_customer_name, ''),"
      " coalesce(snapshot_customer_first_name, ''), coalesce(snapshot_customer_last_name, ''),"
      " coalesce(snapshot_customer_email, '') FROM orders WHERE id = ?",
      order_id);
  if (!st.step()) return;
  std::string s;
  for (int i = 0; i < 6; ++i) s += text::fold_text(st.text(i)) + "\x1f";
  s += text::fold_text(st.text(3) + " " + st.text(4));
  conn.exec("UPDATE orders SET search_text = ? WHERE id = ?", s, order_id);
}

// Throws not-found when the order is absent or belongs to another company.
std::string order_title(db::Connection& conn, std::int64_t company_id, std::int64_t order_id) {
  auto st =
      conn.query("SELECT title FROM orders WHERE id = ? AND company_id = ?", order_id, company_id);
  if (!st.step()) throw ApiError::not_found("order-not-found");
  return st.text(0);
}

namespace {

// Null when there is no id or the user row is missing.
json person(db::Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return nullptr;
  auto st = conn.query("SELECT first_name, last_name FROM users WHERE id = ?", *user_id);
  if (!st.step()) return nullptr;
  return {{"first_name", st.text(0)}, {"last_name", st.text(1)}};
}

// Sets stage_count to the number of stages in the preset even when no stage is current. The
// position is the 1-based rank by sort_order, then id. Example: with sort orders 1, 2, 2 on ids 5,
// 3, 8, stage 8 counts ids 5, 3 and itself, so it is at position 3.
json stage_position(db::Connection& conn, std::optional<std::int64_t> stage_id,
                    std::optional<std::int64_t> preset_id, std::int64_t& stage_count) {
  stage_count = 0;
  if (preset_id) {
    auto c = conn.query("SELECT COUNT(*) FROM preset_stages WHERE preset_id = ?", *preset_id);
    c.step();
    stage_count = c.i64(0);
  }
  if (!stage_id) return nullptr;
  auto st = conn.query(
      "SELECT s.id, coalesce(s.label, d.name), (SELECT COUNT(*) FROM preset_stages x"
      " WHERE x.preset_id = s.preset_id AND (x.sort_order < s.sort_order OR"
      " (x.sort_order = s.sort_order AND x.id <= s.id))), d.color"
      " FROM preset_stages s JOIN stage_definitions d ON d.id = s.definition_id WHERE s.id = ?",
      *stage_id);
  if (!st.step()) return nullptr;
  return {{"id", st.i64(0)}, {"name", st.text(1)}, {"position", st.i64(2)}, {"color", st.text(3)}};
}

}  // namespace

// Builds the full order view from the order row, then the customer, stage, creator, items, costs,
// payments, stage history, assignees and files, each from its own query. Money leaves as decimal
// strings. remaining_amount is final minus paid and goes negative when overpaid.
json order_json(db::Connection& conn, std::int64_t company_id, std::int64_t order_id) {
  auto st = conn.query(
      "SELECT id, order_number, title, status, priority, payment_status, currency, payment_method,"
      " description, internal_notes, customer_notes, start_date, deadline, completed_at,"
      " discount_bp, net_total, vat_total, discount_total, final_total, paid_amount,"
      " advance_amount, required_advance, customer_id, snapshot_customer_name,"
      " snapshot_customer_first_name, snapshot_customer_last_name, snapshot_customer_email,"
      " snapshot_customer_phone, snapshot_customer_address, stage_preset_id, current_stage_id,"
      " stage_entered_at, needs_requote, created_by, created_at, updated_at"
      " FROM orders WHERE id = ? AND company_id = ?",
      order_id, company_id);
  if (!st.step()) throw ApiError::not_found("order-not-found");
  const auto status = st.text(3), priority = st.text(4);
  const auto paid = st.i64(19), final_total = st.i64(18);
  // quote, contract and label are always null in this view.
  json o = {
      {"id", st.i64(0)},
      {"order_number", st.text(1)},
      {"title", st.text(2)},
      {"status", status},
      {"status_label", status_label(status)},
      {"priority", priority},
      {"priority_label", priority_label(priority)},
      {"payment_status", st.text(5)},
      {"currency", st.text(6)},
      {"payment_method", text_or_null(st.opt_text(7))},
      {"description", text_or_null(st.opt_text(8))},
      {"internal_notes", text_or_null(st.opt_text(9))},
      {"customer_notes", text_or_null(st.opt_text(10))},
      {"start_date", text_or_null(st.opt_text(11))},
      {"deadline", text_or_null(st.opt_text(12))},
      {"completed_at_date", st.opt_i64(13) ? json(date_of(*st.opt_i64(13))) : json(nullptr)},
      {"discount_percent",
       st.opt_i64(14) ? json(money::format_fixed(*st.opt_i64(14), 2)) : json(nullptr)},
      {"net_total", amount(st.i64(15))},
      {"vat_total", amount(st.i64(16))},
      {"discount_amount", amount(st.i64(17))},
      {"final_total", amount(final_total)},
      {"paid_amount", amount(paid)},
      {"remaining_amount", amount(final_total - paid)},
      {"advance_amount", amount(st.i64(20))},
      {"required_advance_amount", amount(st.i64(21))},
      {"snapshot_customer_name", text_or_null(st.opt_text(23))},
      {"snapshot_customer_first_name", text_or_null(st.opt_text(24))},
      {"snapshot_customer_last_name", text_or_null(st.opt_text(25))},
      {"snapshot_customer_email", text_or_null(st.opt_text(26))},
      {"snapshot_customer_phone", text_or_null(st.opt_text(27))},
      {"snapshot_customer_address", text_or_null(st.opt_text(28))},
      {"stage_preset_id", st.opt_i64(29) ? json(*st.opt_i64(29)) : json(nullptr)},
      {"stage_entered_at", st.opt_i64(31) ? json(db::iso_time(*st.opt_i64(31))) : json(nullptr)},
      {"needs_requote", st.boolean(32)},
      {"created_at", db::iso_time(st.i64(34))},
      {"updated_at", db::iso_time(st.i64(35))},
      {"quote", nullptr},
      {"contract", nullptr},
      {"label", nullptr},
  };
  const auto customer_id = st.opt_i64(22);
  const auto preset_id = st.opt_i64(29);
  const auto stage_id = st.opt_i64(30);
  const auto creator = st.opt_i64(33);
  o["customer"] = nullptr;
  if (customer_id) {
    // The customer link uses the live customer row's sort_name; the snapshot fields above keep the
    // copied details.
    auto c = conn.query("SELECT id, sort_name FROM customers WHERE id = ?", *customer_id);
    if (c.step()) o["customer"] = {{"id", c.i64(0)}, {"name", c.text(1)}};
  }
  std::int64_t stage_count = 0;
  o["current_stage"] = stage_position(conn, stage_id, preset_id, stage_count);
  o["stage_count"] = stage_count;
  o["stage_preset"] = preset_id ? stages::preset_summary(conn, *preset_id) : json(nullptr);
  o["available_stages"] = preset_id ? stages::preset_stage_list(conn, *preset_id) : json::array();
  o["creator"] = person(conn, creator);

  json items = json::array();
  // Rows come back in their saved position, with the id breaking ties.
  auto it = conn.query(
      "SELECT id, name, description, quantity, unit, unit_price, vat_rate, discount_bp,"
      " inventory_item_id, line_net, line_gross, line_vat FROM order_items WHERE order_id = ?"
      " ORDER BY position, id",
      order_id);
  while (it.step())
    items.push_back({{"id", it.i64(0)},
                     {"name", it.text(1)},
                     {"description", text_or_null(it.opt_text(2))},
                     {"quantity", money::format_fixed(it.i64(3), 3)},
                     {"unit", text_or_null(it.opt_text(4))},
                     {"unit_price", amount(it.i64(5))},
                     {"vat_rate", it.text(6)},
                     {"discount_percent",
                      it.opt_i64(7) ? json(money::format_fixed(*it.opt_i64(7), 2)) : json(nullptr)},
                     {"inventory_item_id", it.opt_i64(8) ? json(*it.opt_i64(8)) : json(nullptr)},
                     {"line_total_net", amount(it.i64(9))},
                     {"line_total_gross", amount(it.i64(10))},
                     {"line_total_vat", amount(it.i64(11))}});
  o["items"] = std::move(items);

  json costs = json::array();
  auto co = conn.query(
      "SELECT id, name, description, amount, vat_rate, vat_amount, total_gross FROM order_costs"
      " WHERE order_id = ? ORDER BY position, id",
      order_id);
  while (co.step())
    costs.push_back({{"id", co.i64(0)},
                     {"name", co.text(1)},
                     {"description", text_or_null(co.opt_text(2))},
                     {"amount", amount(co.i64(3))},
                     {"vat_rate", co.text(4)},
                     {"vat_amount", amount(co.i64(5))},
                     {"total_gross", amount(co.i64(6))}});
  o["additional_costs"] = std::move(costs);

  json payments = json::array();
  // Newest payment first, by paid_at and then id.
  auto pa = conn.query(
      "SELECT id, type, amount, payment_method, paid_at, reference, notes, created_at"
      " FROM order_payments WHERE order_id = ? ORDER BY paid_at DESC, id DESC",
      order_id);
  while (pa.step())
    payments.push_back({{"id", pa.i64(0)},
                        {"type", pa.text(1)},
                        {"amount", amount(pa.i64(2))},
                        {"payment_method", text_or_null(pa.opt_text(3))},
                        {"paid_at", pa.text(4)},
                        {"reference", text_or_null(pa.opt_text(5))},
                        {"notes", text_or_null(pa.opt_text(6))},
                        {"created_at", db::iso_time(pa.i64(7))}});
  o["payments"] = std::move(payments);

  json history = json::array();
  auto hi = conn.query(
      "SELECT id, created_at, from_stage_id, from_stage_name, to_stage_id, to_stage_name,"
      " changed_by FROM order_stage_history WHERE order_id = ? ORDER BY created_at DESC, id DESC",
      order_id);
  while (hi.step()) {
    // A stage reference is null only when both its id and name are null; a row with a name but a
    // null id still shows the name.
    auto ref = [&](int id_col, int name_col) -> json {
      if (hi.is_null(id_col) && hi.is_null(name_col)) return nullptr;
      return {{"id", hi.opt_i64(id_col) ? json(*hi.opt_i64(id_col)) : json(nullptr)},
              {"name", hi.text(name_col)}};
    };
    history.push_back({{"id", hi.i64(0)},
                       {"created_at", db::iso_time(hi.i64(1))},
                       {"from_stage", ref(2, 3)},
                       {"to_stage", ref(4, 5)},
                       {"changed_by", person(conn, hi.opt_i64(6))}});
  }
  o["stage_history"] = std::move(history);

  json assignees = json::array();
  auto as = conn.query(
      "SELECT a.id, a.user_id, u.first_name, u.last_name, a.role, a.notes FROM order_assignees a"
      " JOIN users u ON u.id = a.user_id WHERE a.order_id = ? ORDER BY a.id",
      order_id);
  while (as.step())
    assignees.push_back({{"id", as.i64(0)},
                         {"user_id", as.i64(1)},
                         {"user", {{"first_name", as.text(2)}, {"last_name", as.text(3)}}},
                         {"role", text_or_null(as.opt_text(4))},
                         {"notes", text_or_null(as.opt_text(5))}});
  o["assignees"] = std::move(assignees);

  json files = json::array(), images = json::array();
  auto fi = conn.query(
      "SELECT id, collection, original_name, size, stage_progress_id, content_type"
      " FROM order_files WHERE order_id = ? ORDER BY id",
      order_id);
  while (fi.step()) {
    // Images and other files share the download URL, and only images also get it as thumb_url. The
    // collection decides which list a file joins.
    const std::string url =
        "/api/companies/orders/" + std::to_string(order_id) + "/files/" + std::to_string(fi.i64(0));
    json f = {{"id", fi.i64(0)},
              {"name", fi.text(2)},
              {"original_name", fi.text(2)},
              {"size", fi.i64(3)},
              {"mime_type", fi.text(5)},
              {"url", url},
              {"thumb_url", fi.text(1) == "order_images" ? json(url) : json(nullptr)},
              {"stage_progress_id", fi.opt_i64(4) ? json(*fi.opt_i64(4)) : json(nullptr)}};
    (fi.text(1) == "order_images" ? images : files).push_back(std::move(f));
  }
  o["files"] = std::move(files);
  o["images"] = std::move(images);
  return o;
}

// ---- List

namespace {

std::string today_utc() {
  return date_of(db::now());
}

// "overdue=1": open orders whose deadline has passed (today from `today`, else UTC).
void overdue_condition(const http::Request& req, db::Condition& add) {
  // overdue=1 or true adds the filter, empty or 0 adds none, and any other value is an error.
  // Deadlines are compared as YYYY-MM-DD text, which sorts by date. A missing or malformed today
  // falls back to the server's UTC day.
  const auto& overdue = req.query_param("overdue");
  if (overdue == "1" || overdue == "true") {
    add.sql += " AND status NOT IN ('completed', 'cancelled') AND deadline < ?";
    const auto& today = req.query_param("today");
    add.values.push_back(
        db::Value::of(today.size() == 10 && is_valid_date(today) ? today : today_utc()));
  } else if (!overdue.empty() && overdue != "0") {
    throw ApiError::field("overdue", "invalid-filter-value");
  }
}

// The page's orders with their stage, customer and counts, in the order of `ids`.
json list_rows(http::Context& ctx, const std::vector<std::int64_t>& ids) {
  // No ids means no query; an empty page returns an empty array.
  json rows = json::array();
  if (ids.empty()) return rows;
  std::string marks;
  // The company id binds first, matching the first placeholder, then one placeholder follows per
  // id.
  std::vector<db::Value> values{db::Value::of(ctx.company_id())};
  for (auto id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  auto st = ctx.db().query_values(
      "SELECT o.id, o.title, o.order_number, o.status, o.priority, o.payment_status,"
      " o.current_stage_id, coalesce(s.label, d.name),"
      " (SELECT COUNT(*) FROM preset_stages x WHERE x.preset_id = s.preset_id AND"
      "  (x.sort_order < s.sort_order OR (x.sort_order = s.sort_order AND x.id <= s.id))),"
      " (SELECT COUNT(*) FROM preset_stages x WHERE x.preset_id = o.stage_preset_id),"
      " o.stage_preset_id, o.customer_id, c.sort_name, o.snapshot_customer_name,"
      " o.snapshot_customer_first_name, o.snapshot_customer_last_name, o.deadline,"
      " o.completed_at, o.final_total, o.currency, o.created_at, d.color"
      " FROM orders o LEFT JOIN preset_stages s ON s.id = o.current_stage_id"
      " LEFT JOIN stage_definitions d ON d.id = s.definition_id"
      " LEFT JOIN customers c ON c.id = o.customer_id"
      // "+": the ids are looked up by key, the company is checked on each.
      " WHERE +o.company_id = ? AND o.id IN (" +
          marks + ")",
      values);
  // Rows are gathered by id and emitted in the order of ids. An id the query did not return, such
  // as one of another company, is left out.
  std::map<std::int64_t, json> by_id;
  while (st.step()) {
    json stage = nullptr;
    if (st.opt_i64(6))
      stage = {
          {"id", st.i64(6)}, {"name", st.text(7)}, {"position", st.i64(8)}, {"color", st.text(21)}};
    json customer = nullptr;
    // A customer object needs both the id and its sort name; otherwise only the snapshot fields
    // carry the name.
    if (st.opt_i64(11) && st.opt_text(12)) customer = {{"id", st.i64(11)}, {"name", st.text(12)}};
    by_id[st.i64(0)] = {
        {"id", st.i64(0)},
        {"title", st.text(1)},
        {"order_number", st.text(2)},
        {"status", st.text(3)},
        {"priority", st.text(4)},
        {"payment_status", st.text(5)},
        {"current_stage", stage},
        {"stage_count", st.i64(9)},
        {"stage_preset_id", st.opt_i64(10) ? json(*st.opt_i64(10)) : json(nullptr)},
        {"customer", customer},
        {"snapshot_customer_name", text_or_null(st.opt_text(13))},
        {"snapshot_customer_first_name", text_or_null(st.opt_text(14))},
        {"snapshot_customer_last_name", text_or_null(st.opt_text(15))},
        {"deadline", text_or_null(st.opt_text(16))},
        {"completed_at_date", st.opt_i64(17) ? json(date_of(*st.opt_i64(17))) : json(nullptr)},
        {"final_total", amount(st.i64(18))},
        {"currency", st.text(19)},
        {"created_at", db::iso_time(st.i64(20))}};
  }
  for (auto id : ids)
    if (auto it = by_id.find(id); it != by_id.end()) rows.push_back(std::move(it->second));
  return rows;
}

}  // namespace

// Built once on first call and shared by every later call.
const db::TextIndex& orders_text_index() {
  static const db::TextIndex index{"orders_text", "orders", "search_text"};
  return index;
}

const http::ListDef& order_list_def() {
  static const db::Table table{"orders", {}};
  // The definition is built once, on first call, by the immediately invoked lambda.
  static const http::ListDef def = [] {
    http::ListSpec s;
    // Numbers grow with the id inside a company, so the id orders them without parsing.
    s.sort_columns = {{"order_number", "id"},
                      {"deadline", "deadline IS NULL, deadline"},
                      {"created_at", "created_at"}};
    // The default is newest number first. Sorting by deadline puts orders without one after dated
    // orders in ascending order, and before them in descending.
    s.default_sort = "order_number";
    s.default_dir = "desc";
    // Text filters list their allowed values; the preset and customer filters take integers.
    s.filters = {
        {"status",
         {"status",
          http::ListSpec::FilterType::text,
          {"active", "awaiting_advance", "on_hold", "completed", "cancelled"}}},
        {"priority",
         {"priority", http::ListSpec::FilterType::text, {"urgent", "high", "normal", "low"}}},
        {"payment_status",
         {"payment_status",
          http::ListSpec::FilterType::text,
          {"unpaid", "partially_paid", "paid", "overpaid", "refunded"}}},
        {"stage_preset_id", {"stage_preset_id", http::ListSpec::FilterType::integer, {}}},
        {"customer_id", {"customer_id", http::ListSpec::FilterType::integer, {}}},
    };
    // Pages default to 10 rows and are capped at 100; search text is capped at 255 bytes.
    s.default_limit = 10;
    s.max_limit = 100;
    s.max_search_bytes = 255;
    return http::ListDef{.table = table,
                         .spec = s,
                         .text_index = orders_text_index(),
                         .conditions = overdue_condition,
                         .rows = list_rows};
  }();
  return def;
}

}  // namespace kelvane::orders
