/*
 * Reads and writes restocking orders in the database. It builds the JSON answer for one order with
 * its lines and status history, moves an order between statuses while appending a history row, and
 * recomputes the item count and cost totals kept on the order row. It also creates new draft
 * orders with numbered lines. insert_order drives the write path: it checks the supplier, takes
 * the next order number and inserts the row, then calls insert_lines, refresh_totals and
 * change_status in that order, so totals and the first history row exist before it returns. The
 * status predicates are plain string checks that order_json reports and the receipt routes
 * enforce.
 */
#include "order_store.hpp"

#include <algorithm>
#include <ctime>

#include "core/text/fold.hpp"

namespace kelvane::suppliers {

// Each predicate is an exact string compare, so an unknown or misspelt status matches none and
// every predicate answers false. is_editable and can_be_sent accept the same two statuses.
bool is_editable(const std::string& s) {
  return s == "draft" || s == "pending_approval";
}
bool can_be_sent(const std::string& s) {
  return s == "draft" || s == "pending_approval";
}
// Receiving stays open while a delivery is partial; a fully received order can only be returned,
// not received again.
bool can_be_received(const std::string& s) {
  return s == "sent" || s == "confirmed" || s == "partially_received";
}
// Once goods have arrived (partially_received or received) an order is no longer cancellable.
bool can_be_cancelled(const std::string& s) {
  return s == "draft" || s == "pending_approval" || s == "sent" || s == "confirmed";
}
bool can_be_returned(const std::string& s) {
  return s == "partially_received" || s == "received";
}

namespace {

// Maps SQL NULL to JSON null, so optional columns show as null rather than as an empty string.
json opt_text(const db::Stmt& st, int i) {
  return st.is_null(i) ? json(nullptr) : json(st.text(i));
}

// One JSON object per line, ordered by sort_order then id, so lines keep the order insert_lines
// gave them.
json items_json(db::Connection& conn, std::int64_t order_id) {
  json items = json::array();
  auto st = conn.query(
      "SELECT id, inventory_item_id, item_name, supplier_sku, quantity_ordered_e4, "
      "quantity_received_e4, quantity_returned_e4, unit_cost_e4, confirmed_unit_cost_e4, "
      "price_confirmed, substitute_status, substitute_name, substitute_sku, "
      "substitute_unit_cost_e4, substitute_note, original_item_name FROM restocking_order_items "
      "WHERE order_id = ? ORDER BY sort_order, id",
      order_id);
  while (st.step()) {
    const auto ordered = st.i64(4), received = st.i64(5);
    // A confirmed unit cost wins over the estimated one. opt_i64 yields an optional, so a stored
    // zero still counts as present; if both columns are NULL, unit_cost and total_cost are null.
    const auto cost = st.opt_i64(8) ? st.opt_i64(8) : st.opt_i64(7);
    // Clamped at zero, so an over-delivered line (ordered 50000, received 60000) reports 0
    // remaining and is_fully_received true instead of a negative amount.
    const auto remaining = std::max<std::int64_t>(0, ordered - received);
    // total_cost multiplies the ordered quantity, not the received one, by the chosen unit cost in
    // decimals and converts the product back to the e4 integer.
    items.push_back(
        {{"id", st.i64(0)},
         {"inventory_item_id", st.is_null(1) ? json(nullptr) : json(st.i64(1))},
         {"item_name", st.text(2)},
         {"supplier_sku", opt_text(st, 3)},
         {"quantity_ordered", e4_json(ordered)},
         {"quantity_received", e4_json(received)},
         {"quantity_returned", e4_json(st.i64(6))},
         {"remaining_quantity", e4_json(remaining)},
         {"is_fully_received", remaining == 0},
         {"unit_cost", e4_json(cost)},
         {"total_cost", cost ? e4_json(to_e4(from_e4(ordered) * from_e4(*cost))) : json(nullptr)},
         {"price_confirmed", st.i64(9) != 0},
         {"substitute_status", opt_text(st, 10)},
         {"substitute_name", opt_text(st, 11)},
         {"substitute_sku", opt_text(st, 12)},
         {"substitute_unit_cost", e4_json(st.opt_i64(13))},
         {"substitute_note", opt_text(st, 14)},
         {"original_item_name", opt_text(st, 15)}});
  }
  return items;
}

// Newest first; id breaks ties between rows that share a created_at.
json history_json(db::Connection& conn, std::int64_t order_id) {
  json out = json::array();
  auto st = conn.query(
      "SELECT id, from_status, to_status, changed_by_name, changed_by_type, notes, created_at "
      "FROM restocking_status_history WHERE order_id = ? ORDER BY created_at DESC, id DESC",
      order_id);
  // changed_by is null when no name was stored, which change_status does for authors other than
  // users.
  while (st.step())
    out.push_back({{"id", st.i64(0)},
                   {"from_status", opt_text(st, 1)},
                   {"to_status", st.text(2)},
                   {"changed_by", st.is_null(3) ? json(nullptr) : json{{"name", st.text(3)}}},
                   {"changed_by_type", st.text(4)},
                   {"notes", opt_text(st, 5)},
                   {"created_at", db::iso_time(st.i64(6))}});
  return out;
}

}  // namespace

// Scoped to the company, so another company's order answers 404 just like a missing one; handlers
// call this first both to check existence and to learn the current status.
std::string order_status(db::Connection& conn, std::int64_t company_id, std::int64_t order_id) {
  auto st = conn.query("SELECT status FROM restocking_orders WHERE id = ? AND company_id = ?",
                       order_id, company_id);
  if (!st.step()) throw http::ApiError::not_found("restocking-order-not-found");
  return st.text(0);
}

json order_json(db::Connection& conn, std::int64_t company_id, std::int64_t order_id) {
  json o;
  // Kept outside the block so the user-name lookups run after the order statement st has gone out
  // of scope.
  std::optional<std::int64_t> created_by, approved_by;
  {
    auto st = conn.query(
        "SELECT o.id, o.order_number, o.status, o.supplier_id, o.supplier_name, s.email, "
        "s.phone_code, s.phone, o.notes, o.internal_notes, o.supplier_notes, "
        "o.expected_delivery_at, o.created_at, o.sent_at, o.confirmed_at, o.received_at, "
        "o.cancelled_at, o.rejected_at, o.created_by, o.approved_by, o.total_estimated_e4, "
        "o.total_confirmed_e4, o.generation_reason, o.send_email, o.send_subject, o.items_count, "
        "o.cancel_reason, o.updated_at, s.linked_company_id "
        "FROM restocking_orders o LEFT JOIN suppliers s ON s.id = o.supplier_id "
        "WHERE o.id = ? AND o.company_id = ?",
        order_id, company_id);
    if (!st.step()) throw http::ApiError::not_found("restocking-order-not-found");
    const auto status = st.text(2);
    created_by = st.opt_i64(18);
    approved_by = st.opt_i64(19);
    const auto number = st.text(1);
    // The send dialog's e-mail defaults to the order's own send_email and falls back to the joined
    // supplier's address; the subject falls back to a fixed text followed by the order number.
    const json email = st.is_null(23) ? opt_text(st, 5) : json(st.text(23));
    // is_linked is true only when the joined supplier has a linked_company_id; an order whose
    // supplier row is gone (LEFT JOIN without a match) also gives false.
    o = {{"id", st.i64(0)},
         {"order_number", number},
         {"status", status},
         {"supplier",
          {{"id", st.is_null(3) ? json(nullptr) : json(st.i64(3))},
           {"name", st.text(4)},
           {"email", opt_text(st, 5)},
           {"phone_code", st.is_null(6) ? json("48") : json(st.text(6))},
           {"phone", opt_text(st, 7)},
           {"is_linked", !st.is_null(28)}}},
         {"notes", opt_text(st, 8)},
         {"internal_notes", opt_text(st, 9)},
         {"supplier_notes", opt_text(st, 10)},
         {"expected_delivery_at", opt_text(st, 11)},
         {"created_at", db::iso_time(st.i64(12))},
         {"updated_at", db::iso_time(st.i64(27))},
         {"sent_at", time_json(st.opt_i64(13))},
         {"confirmed_at", time_json(st.opt_i64(14))},
         {"received_at", time_json(st.opt_i64(15))},
         {"cancelled_at", time_json(st.opt_i64(16))},
         {"rejected_at", time_json(st.opt_i64(17))},
         {"total_estimated_cost", e4_json(st.i64(20))},
         {"total_confirmed_cost", e4_json(st.opt_i64(21))},
         {"generation_reason", opt_text(st, 22)},
         {"cancel_reason", opt_text(st, 26)},
         {"items_count", st.i64(25)},
         {"send_defaults",
          {{"email", email},
           {"subject", st.is_null(24) ? json("Zamówienie " + number) : json(st.text(24))}}},
         {"is_editable", is_editable(status)},
         {"can_be_sent", can_be_sent(status)},
         {"can_be_received", can_be_received(status)},
         {"can_be_cancelled", can_be_cancelled(status)},
         {"can_be_returned", can_be_returned(status)}};
  }
  // Each user id is resolved to a name with its own query; a NULL created_by or approved_by gives
  // null instead of an object.
  o["created_by"] =
      created_by ? json{{"id", *created_by}, {"name", user_name(conn, created_by)}} : json(nullptr);
  o["approved_by"] = approved_by
                         ? json{{"id", *approved_by}, {"name", user_name(conn, approved_by)}}
                         : json(nullptr);
  o["items"] = items_json(conn, order_id);
  o["status_history"] = history_json(conn, order_id);
  return o;
}

// Does not compare `from` with the row's current status; callers pass the status they read
// earlier.
void change_status(db::Connection& conn, std::int64_t order_id, const std::string& from,
                   const std::string& to, const Author& by, const std::string& notes) {
  const auto now = db::now();
  std::string stamp;
  // Targets with their own timestamp column get it through ?1, the same instant as updated_at and
  // the history row; other targets such as draft or partially_received set only updated_at.
  if (to == "sent") stamp = ", sent_at = ?1";
  if (to == "confirmed") stamp = ", confirmed_at = ?1";
  if (to == "received") stamp = ", received_at = ?1";
  if (to == "cancelled") stamp = ", cancelled_at = ?1";
  if (to == "rejected") stamp = ", rejected_at = ?1";
  conn.exec("UPDATE restocking_orders SET status = ?2, updated_at = ?1" + stamp + " WHERE id = ?3",
            now, to, order_id);
  // Only user authors get a name looked up. Supplier and system authors store a NULL name, and an
  // empty from or notes is stored as NULL, as in the first draft row written by insert_order.
  std::string name = by.type == "user" ? user_name(conn, by.user_id) : "";
  conn.exec(
      "INSERT INTO restocking_status_history (order_id, from_status, to_status, changed_by_id, "
      "changed_by_name, changed_by_type, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      order_id, from.empty() ? std::optional<std::string>() : std::optional<std::string>(from), to,
      by.user_id, name.empty() ? std::optional<std::string>() : std::optional<std::string>(name),
      by.type, notes.empty() ? std::optional<std::string>() : std::optional<std::string>(notes),
      now);
}

// Lines whose substitute was rejected are left out of the count and of both totals.
void refresh_totals(db::Connection& conn, std::int64_t order_id) {
  money::Decimal estimated, confirmed;
  std::int64_t count = 0, priced = 0;
  {
    auto st = conn.query(
        "SELECT quantity_ordered_e4, unit_cost_e4, confirmed_unit_cost_e4, price_confirmed FROM "
        "restocking_order_items WHERE order_id = ? AND coalesce(substitute_status, '') <> "
        "'rejected'",
        order_id);
    while (st.step()) {
      ++count;
      const auto q = from_e4(st.i64(0));
      if (!st.is_null(1)) estimated += q * from_e4(st.i64(1));
      // A price_confirmed line adds to the confirmed total at its confirmed unit cost, falling
      // back to the estimated one; a line with neither cost is counted as priced but adds nothing.
      if (st.i64(3) != 0) {
        ++priced;
        const auto c = st.is_null(2) ? st.opt_i64(1) : st.opt_i64(2);
        if (c) confirmed += q * from_e4(*c);
      }
    }
  }
  conn.exec(
      "UPDATE restocking_orders SET items_count = ?, total_estimated_e4 = ?, total_confirmed_e4 = "
      "? WHERE id = ?",
      count, to_e4(estimated),
      priced > 0 ? std::optional<std::int64_t>(to_e4(confirmed)) : std::nullopt, order_id);
}

// The year comes from the current time in UTC; numbering restarts at 1 under each new year's
// prefix.
std::string next_order_number(db::Connection& conn, std::int64_t company_id) {
  const std::time_t t = db::now();
  std::tm tm{};
  gmtime_r(&t, &tm);
  const std::string prefix = "ZD/" + std::to_string(1900 + tm.tm_year) + "/";
  // SQL substr is 1-based, so prefix.size() + 1 starts right after the prefix, and CAST turns the
  // digit suffix into a number for max. With no matching order, max is NULL and the next number is
  // 1.
  auto st = conn.query(
      "SELECT max(CAST(substr(order_number, ?) AS INTEGER)) FROM restocking_orders WHERE "
      "company_id = ? AND order_number LIKE ?",
      static_cast<std::int64_t>(prefix.size() + 1), company_id, prefix + "%");
  st.step();
  const auto next = (st.is_null(0) ? 0 : st.i64(0)) + 1;
  auto digits = std::to_string(next);
  // Padded to at least four digits: 42 becomes 0042, while 12345 keeps all five digits.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return prefix + digits;
}

// New lines continue after the highest existing sort_order, or start at 0 on an empty order, so
// they sort after lines already present.
void insert_lines(db::Connection& conn, std::int64_t order_id, const std::vector<NewLine>& lines) {
  std::int64_t order = 0;
  {
    auto st = conn.query(
        "SELECT coalesce(max(sort_order), -1) + 1 FROM restocking_order_items WHERE order_id = ?",
        order_id);
    st.step();
    order = st.i64(0);
  }
  for (const auto& l : lines)
    conn.exec(
        "INSERT INTO restocking_order_items (order_id, inventory_item_id, item_name, "
        "supplier_sku, quantity_ordered_e4, unit_cost_e4, sort_order) VALUES (?, ?, ?, ?, ?, ?, "
        "?)",
        order_id, l.inventory_item_id, l.item_name, l.supplier_sku, l.quantity_e4, l.unit_cost_e4,
        order++);
}

// A supplier that is missing or belongs to another company is a field error on supplier_id.
std::int64_t insert_order(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id,
                          const std::vector<NewLine>& lines, std::optional<std::int64_t> user_id,
                          const std::string& generation_reason) {
  std::string supplier_name;
  {
    auto st = conn.query("SELECT name FROM suppliers WHERE id = ? AND company_id = ?", supplier_id,
                         company_id);
    if (!st.step()) throw http::ApiError::field("supplier_id", "supplier-not-found");
    supplier_name = st.text(0);
  }
  const auto now = db::now();
  const auto number = next_order_number(conn, company_id);
  // The supplier name is copied onto the order; search_text holds the folded order number and
  // supplier name joined by a separator byte.
  conn.exec(
      "INSERT INTO restocking_orders (company_id, order_number, status, supplier_id, "
      "supplier_name, generation_reason, search_text, created_by, created_at, updated_at) VALUES "
      "(?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?)",
      company_id, number, supplier_id, supplier_name,
      generation_reason.empty() ? std::optional<std::string>() : generation_reason,
      text::fold_text(number + "\x1f" + supplier_name), user_id, now, now);
  const auto id = conn.last_insert_id();
  insert_lines(conn, id, lines);
  refresh_totals(conn, id);
  // The author is the given user, or system when there is none; the empty from gives the first
  // history row a NULL from_status.
  change_status(conn, id, "", "draft", {user_id, user_id ? "user" : "system"});
  return id;
}

}  // namespace kelvane::suppliers
