// Pieces shared by the renting routes: money, the machine record, cancellations.
#include "core/money/decimal.hpp"
#include "categories.hpp"
#include "files.hpp"
#include "renting.hpp"

namespace kelvane::renting {

using http::ApiError;

// Null stays null; otherwise the minor units are read at scale 2 and written as fixed text with
// two decimals, the inverse of parse_money.
json money_json(std::optional<std::int64_t> minor) {
  if (!minor) return nullptr;
  return money::Decimal::from_units(*minor, 2).to_fixed(2);
}

// Checks run in order (number, then sign, then upper bound), and `error` is set only by the one
// that fails. The result is the value in minor units at scale 2.
std::optional<std::int64_t> parse_money(const json& value, std::string& error) {
  const auto d = money::Decimal::from_json(value);
  if (!d) {
    error = "must-be-a-number";
    return std::nullopt;
  }
  if (d->sign() < 0) {
    error = "must-be-non-negative";
    return std::nullopt;
  }
  if (*d > money::Decimal::from_units(kMaxMoney, 2)) {
    error = "exceeds-maximum-value";
    return std::nullopt;
  }
  return d->to_units(2);
}

// Null when there is no id or no such user; the name is the trimmed first and last name, or the
// email when both are empty.
json user_name_json(db::Connection& conn, std::optional<std::int64_t> user_id) {
  if (!user_id) return nullptr;
  auto st = conn.query("SELECT trim(first_name || ' ' || last_name), email FROM users WHERE id = ?",
                       *user_id);
  if (!st.step()) return nullptr;
  auto name = st.text(0);
  return {{"id", *user_id}, {"name", name.empty() ? st.text(1) : name}};
}

// The company filter means another company's machine gives the same 404 as a missing one. A null
// hourly price becomes 0, while the daily price, deposit and limits stay optional.
Machine load_machine(http::Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(
      "SELECT id, name, status, quantity_available, is_available_for_rent, "
      "requires_manual_confirmation, price_per_hour, price_per_day, deposit_amount, "
      "min_rental_hours, max_rental_days, price_currency FROM renting_equipment WHERE id = ? AND "
      "company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("equipment-not-found");
  Machine m;
  m.id = st.i64(0);
  m.name = st.text(1);
  m.status = st.text(2);
  m.quantity = st.i64(3);
  m.for_rent = st.boolean(4);
  m.manual_confirmation = st.boolean(5);
  m.price_per_hour = st.opt_i64(6).value_or(0);
  m.price_per_day = st.opt_i64(7);
  m.deposit = st.opt_i64(8);
  m.min_hours = st.opt_i64(9);
  m.max_days = st.opt_i64(10);
  m.currency = st.text(11);
  return m;
}

namespace {

// Each SUM over a comparison counts the matching rows, and COALESCE turns the NULL of an empty
// table into 0. The aggregate always returns one row, so `step()` is not checked.
json count_stats(db::Connection& conn, std::int64_t id, std::int64_t now) {
  auto st = conn.query(
      "SELECT COALESCE(SUM(status NOT IN ('cancelled', 'rejected')), 0), "
      "COALESCE(SUM(CASE WHEN status = 'completed' THEN final_price ELSE 0 END), 0), "
      "COALESCE(SUM(status = 'in_progress'), 0), "
      "COALESCE(SUM(status IN ('pending', 'confirmed') AND rental_start > ?), 0), "
      "COALESCE(SUM(status = 'pending'), 0) FROM renting_reservations WHERE equipment_id = ?",
      now, id);
  st.step();
  auto u = conn.query(
      "SELECT COUNT(*) FROM renting_internal_usages WHERE equipment_id = ? AND status = "
      "'scheduled' AND ends_at > ?",
      id, now);
  u.step();
  // `current_rentals` and `active_rentals` carry the same count.
  return {{"total_reservations", st.i64(0)},     {"total_revenue", money_json(st.i64(1))},
          {"current_rentals", st.i64(2)},        {"active_rentals", st.i64(2)},
          {"upcoming_rentals", st.i64(3)},       {"pending_reservations", st.i64(4)},
          {"upcoming_internal_usages", u.i64(0)}};
}

}  // namespace

json machine_json(http::Context& ctx, std::int64_t id) {
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT id, name, description, category_name, category_color, quantity_available, status, "
      "images, documents, is_available_for_rent, price_per_hour, price_per_day, price_currency, "
      "deposit_amount, min_rental_hours, max_rental_days, requires_manual_confirmation, owner_id, "
      "created_at, updated_at FROM renting_equipment WHERE id = ? AND company_id = ?",
      id, ctx.company_id());
  // Missing or foreign machines get a 404 before any related data is read.
  if (!st.step()) throw ApiError::not_found("equipment-not-found");
  const auto now = db::now();
  const auto status = st.text(6);
  // The first image supplies both `image_url` and `thumb_url`; with no images both are null.
  json images = files_json(conn, id, "images");
  json m = {
      {"id", st.i64(0)},
      {"name", st.text(1)},
      {"description", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)},
      {"categories", categories_json(conn, id)},
      {"quantity_available", st.i64(5)},
      {"status", status},
      {"images", images},
      {"documents", files_json(conn, id, "documents")},
      {"image_url", images.empty() ? json(nullptr) : images[0].value("url", json(nullptr))},
      {"thumb_url", images.empty() ? json(nullptr) : images[0].value("thumb_url", json(nullptr))},
      {"is_available_for_rent", st.boolean(9)},
      {"price_per_hour", money_json(st.opt_i64(10))},
      {"price_per_day", money_json(st.opt_i64(11))},
      // No exchange-rate table yet: nothing is converted.
      {"price_per_hour_converted", nullptr},
      {"price_per_day_converted", nullptr},
      {"price_currency", st.text(12)},
      {"deposit_amount", money_json(st.opt_i64(13))},
      {"min_rental_hours", st.opt_i64(14) ? json(*st.opt_i64(14)) : json(nullptr)},
      {"max_rental_days", st.opt_i64(15) ? json(*st.opt_i64(15)) : json(nullptr)},
      {"requires_manual_confirmation", st.boolean(16)},
      {"owner", user_name_json(conn, st.opt_i64(17))},
      {"is_for_sale", status == "for_sale"},
      {"created_at", db::iso_time(st.i64(18))},
      {"updated_at", db::iso_time(st.i64(19))},
  };
  // Counts usages whose span covers the present moment, with the start included and the end
  // excluded.
  auto in_use = conn.query(
      "SELECT COUNT(*) FROM renting_internal_usages WHERE equipment_id = ? AND status IN "
      "('scheduled', 'in_progress') AND starts_at <= ? AND ends_at > ?",
      id, now, now);
  in_use.step();
  m["is_currently_in_internal_use"] = in_use.i64(0) > 0;
  json upcoming = json::array();
  // At most five usages that have not yet ended, soonest first.
  auto u = conn.query(
      "SELECT id, title, usage_date, start_time, end_time, quantity, status, assigned_by FROM "
      "renting_internal_usages WHERE equipment_id = ? AND status IN ('scheduled', 'in_progress') "
      "AND ends_at > ? ORDER BY starts_at LIMIT 5",
      id, now);
  while (u.step()) {
    upcoming.push_back({{"id", u.i64(0)},
                        {"title", u.text(1)},
                        {"usage_date", u.text(2)},
                        {"start_time", u.text(3)},
                        {"end_time", u.text(4)},
                        {"quantity", u.i64(5)},
                        {"status", u.text(6)},
                        {"assigned_by", user_name_json(conn, u.opt_i64(7))}});
  }
  m["upcoming_internal_usages"] = upcoming;
  m["stats"] = count_stats(conn, id, now);
  m["label"] = nullptr;
  // An active label wins over the others; among equals, the newest id wins.
  auto label = conn.query(
      "SELECT id, code, label_format, status FROM labels WHERE company_id = ? AND "
      "labelable_type = 'renting_equipment' AND labelable_id = ? ORDER BY status = 'active' DESC, "
      "id DESC LIMIT 1",
      ctx.company_id(), id);
  if (label.step())
    m["label"] = {{"id", label.i64(0)},
                  {"code", label.text(1)},
                  {"label_format", label.text(2)},
                  {"status", label.text(3)}};
  auto sale = conn.query(
      "SELECT status, sale_price, sale_currency, sold_price, sold_currency FROM "
      "renting_sale_listings WHERE equipment_id = ?",
      id);
  // Only the first listing row is read; with none, `sale` is null.
  if (sale.step()) {
    m["sale"] = {{"status", sale.text(0)},
                 {"sale_price", money_json(sale.i64(1))},
                 {"sale_currency", sale.text(2)},
                 {"sold_price", money_json(sale.opt_i64(3))},
                 {"sold_currency", sale.opt_text(4) ? json(*sale.opt_text(4)) : json(nullptr)}};
  } else {
    m["sale"] = nullptr;
  }
  return m;
}

// The acting user and the current time are stored with each entry; `old_status` may be null.
void add_history(http::Context& ctx, std::int64_t reservation_id,
                 const std::optional<std::string>& old_status, const std::string& new_status,
                 const std::optional<std::string>& notes) {
  ctx.db().exec(
      "INSERT INTO renting_reservation_history (company_id, reservation_id, old_status, "
      "new_status, notes, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), reservation_id, old_status, new_status, notes, ctx.user_id(), db::now());
}

// Only pending and confirmed reservations are cancelled, each with a history entry; reservations
// in progress are left alone. The ids are read in full before any row is updated.
void cancel_open_bookings(http::Context& ctx, std::int64_t equipment_id,
                          const std::string& reason) {
  auto& conn = ctx.db();
  std::vector<std::pair<std::int64_t, std::string>> open;
  auto st = conn.query(
      "SELECT id, status FROM renting_reservations WHERE equipment_id = ? AND status IN "
      "('pending', 'confirmed')",
      equipment_id);
  while (st.step()) open.emplace_back(st.i64(0), st.text(1));
  const auto now = db::now();
  for (const auto& [rid, old] : open) {
    conn.exec(
        "UPDATE renting_reservations SET status = 'cancelled', cancellation_reason = ?, "
        "updated_at = ? WHERE id = ?",
        reason, now, rid);
    add_history(ctx, rid, old, "cancelled", reason);
  }
  // Scheduled internal usages are cancelled in one statement, with no history and no reason
  // stored; usages already in progress stay.
  conn.exec(
      "UPDATE renting_internal_usages SET status = 'cancelled', updated_at = ? WHERE "
      "equipment_id = ? AND status = 'scheduled'",
      now, equipment_id);
}

// Column kinds mark which list fields are compared as integers or times rather than text.
const db::Table& reservations_rows() {
  using db::ColumnKind;
  static const db::Table table{"renting_reservations",
                               {{"reservation_number"},
                                {"status"},
                                {"customer_name"},
                                {"quantity", ColumnKind::integer},
                                {"rental_start", ColumnKind::time},
                                {"rental_end", ColumnKind::time},
                                {"price_currency"},
                                {"created_at", ColumnKind::time}}};
  return table;
}

}  // namespace kelvane::renting
