// Reservations: booking with the capacity check, the status machine, extension,
#include <set>
// notes, customer link, deposit, and the rental calendar.
#include <map>

#include "availability.hpp"
#include "billing.hpp"
#include "core/db/search.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/list_runner.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "local_time.hpp"
#include "files.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;

// The client lets a start up to a minute in the past through; allow for its clock and
// the trip here.
constexpr std::int64_t kStartTolerance = 5 * 60;
// Upper bound on the units one booking may take. create refuses anything larger with
// quantity-exceeds-maximum-value, and the later routes keep the stored quantity.
constexpr std::int64_t kMaxQuantity = 10000;
// Limit for every notes field here, counted in UTF-8 characters by text::utf8_length after
// trimming. Multi-byte text of 2000 characters passes even when its byte length is larger.
constexpr std::size_t kNotesMax = 2000;
// Longest span one booking may cover, in seconds: 366 × 86400 = 31,622,400. create and reschedule
// check it on raw instants, before any machine-specific maximum in check_limits.
constexpr std::int64_t kMaxSpan = 366LL * 86400;

// Pairs of status and calendar colour read by calendar. A status with no pair keeps the grey
// default set there.
const char* kColours[][2] = {{"pending", "#FFA500"},
                             {"confirmed", "#4CAF50"},
                             {"in_progress", "#2196F3"},
                             {"completed", "#9E9E9E"}};
// Colour of every internal usage event in the calendar, whatever that usage's status.
constexpr const char* kUsageColour = "#FF5722";

// Built once on first call as a function-local static and shared through list_def. It names the
// reservations table and its status and rental_start columns, the latter marked as a time column.
const db::Table& list_table() {
  static const db::Table table{"renting_reservations",
                               {{"status"}, {"rental_start", ColumnKind::time}}};
  return table;
}

// Declared ahead so the row builder in list_def can call it. The definition below supplies the
// default for the third argument.
json reservation_json(Context& ctx, std::int64_t id, bool full);

// The definition is built once on first use and reused for every list request and for
// ensure_sort_indexes at install time.
const http::ListDef& list_def() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"},
                      {"rental_start", "rental_start"},
                      {"created_at", "created_at"},
                      {"final_price", "final_price"},
                      {"status", "status"}};
    s.default_sort = "rental_start";
    s.default_dir = "desc";
    s.filters = {
        {"status",
         {"status",
          http::ListSpec::FilterType::text,
          {"pending", "confirmed", "in_progress", "completed", "cancelled", "rejected",
           "no_show"}}},
        {"customer_id", {"customer_id", http::ListSpec::FilterType::integer, {}}},
        {"equipment_id", {"equipment_id", http::ListSpec::FilterType::integer, {}}},
    };
    // The term is folded with the same text::fold_text used when search_text is written, so both
    // sides of LIKE are in folded form. like_contains builds a contains pattern, with backslash as
    // the escape character.
    http::ListDef d{list_table(), s, [](const std::string& search) {
                      return db::Condition{
                          "search_text LIKE ? ESCAPE '\\'",
                          {db::Value::of(db::like_contains(text::fold_text(search)))}};
                    }};
    // Each row is rebuilt by reservation_json without the status history, so every id on a page
    // costs its own detail query plus the image lookup inside it.
    d.rows = [](Context& ctx, const std::vector<std::int64_t>& ids) {
      json rows = json::array();
      for (auto id : ids) rows.push_back(reservation_json(ctx, id, false));
      return rows;
    };
    return d;
  }();
  return def;
}

// An absent (NULL) text column becomes JSON null instead of a string.
json opt_text_json(const db::Stmt& st, int i) {
  auto v = st.opt_text(i);
  return v ? json(*v) : json(nullptr);
}

// Loads one reservation of the current company together with its machine and linked customer. A
// missing id and an id owned by another company both give reservation-not-found. Column positions
// matter: 25 is the machine id, used again for its images, and 29 is the customer sort name from
// the left join, read only when customer_id (3) is set.
json reservation_json(Context& ctx, std::int64_t id, bool with_history = true) {
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT r.id, r.reservation_number, r.status, r.customer_id, r.customer_name, "
      "r.customer_email, r.customer_phone, r.quantity, r.rental_start, r.rental_end, "
      "r.price_currency, r.hourly_rate, r.daily_rate, r.hours, r.days, r.base_price, "
      "r.discount_amount, r.final_price, r.deposit_amount, r.deposit_paid, r.company_notes, "
      "r.customer_notes, r.cancellation_reason, r.created_at, r.updated_at, e.id, e.name, "
      "e.status, e.images, c.sort_name FROM renting_reservations r JOIN renting_equipment e ON "
      "e.id = r.equipment_id LEFT JOIN customers c ON c.id = r.customer_id WHERE r.id = ? AND "
      "r.company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("reservation-not-found");
  // The first of the machine's images supplies the thumbnail URL; a machine without images gives
  // null.
  const auto images = files_json(conn, st.i64(25), "images");
  const json image = images.empty() ? json(nullptr) : images[0]["url"];
  const auto currency = st.text(10);
  const auto final_price = money_json(st.i64(17));
  // price_currency and currency carry the same stored value. final_price is computed once and used
  // both at the top level and under billing. final_price_converted is always null, and is_for_sale
  // is true only when the machine status text is for_sale.
  json r = {
      {"id", st.i64(0)},
      {"reservation_number", st.text(1)},
      {"status", st.text(2)},
      {"customer",
       st.opt_i64(3) ? json{{"id", *st.opt_i64(3)}, {"name", st.text(29)}} : json(nullptr)},
      {"customer_name", st.text(4)},
      {"customer_email", opt_text_json(st, 5)},
      {"customer_phone", opt_text_json(st, 6)},
      {"quantity", st.i64(7)},
      {"rental_start", db::iso_time(st.i64(8))},
      {"rental_end", db::iso_time(st.i64(9))},
      {"price_currency", currency},
      {"currency", currency},
      {"final_price", final_price},
      {"final_price_converted", nullptr},
      {"billing",
       {{"currency", currency},
        {"hourly_rate", money_json(st.i64(11))},
        {"daily_rate", money_json(st.opt_i64(12))},
        {"hours", st.i64(13)},
        {"days", st.i64(14)},
        {"quantity", st.i64(7)},
        {"base_price", money_json(st.i64(15))},
        {"discount_amount", money_json(st.i64(16))},
        {"final_price", final_price},
        {"deposit_amount", money_json(st.i64(18))},
        {"deposit_paid", st.boolean(19)}}},
      {"company_notes", opt_text_json(st, 20)},
      {"customer_notes", opt_text_json(st, 21)},
      {"cancellation_reason", opt_text_json(st, 22)},
      {"created_at", db::iso_time(st.i64(23))},
      {"updated_at", db::iso_time(st.i64(24))},
      {"equipment",
       {{"id", st.i64(25)},
        {"name", st.text(26)},
        {"status", st.text(27)},
        {"is_for_sale", st.text(27) == "for_sale"},
        {"image_url", image}}},
  };
  // History is skipped for list rows. Entries are ordered by id descending, so the newest change
  // comes first, and user_name_json resolves the acting user of each.
  if (with_history) {
    json history = json::array();
    auto h = conn.query(
        "SELECT id, old_status, new_status, notes, user_id, created_at FROM "
        "renting_reservation_history WHERE reservation_id = ? ORDER BY id DESC",
        id);
    while (h.step()) {
      history.push_back({{"id", h.i64(0)},
                         {"old_status", opt_text_json(h, 1)},
                         {"new_status", h.text(2)},
                         {"notes", opt_text_json(h, 3)},
                         {"user", user_name_json(conn, h.opt_i64(4))},
                         {"created_at", db::iso_time(h.i64(5))}});
    }
    r["status_history"] = history;
  }
  return r;
}

// Paging, sorting, filtering and search are all driven by list_def through http::run_list.
Response list(Context& ctx) {
  return http::run_list(ctx, list_def());
}

// Reads a required instant. An absent key, null or an empty string adds <prefix>-is-required. A
// non-string, or a string parse_instant rejects, adds <prefix>-must-be-a-valid-date. Either way
// nullopt comes back and the error waits for throw_if_any; for example, prefix rental-start with
// the key missing gives rental-start-is-required.
std::optional<std::int64_t> read_instant(const json& body, const char* key,
                                         http::FieldErrors& errors, const std::string& prefix) {
  if (!body.contains(key) || body[key].is_null() ||
      (body[key].is_string() && body[key].get<std::string>().empty())) {
    errors.add(key, prefix + "-is-required");
    return std::nullopt;
  }
  std::optional<std::int64_t> t;
  if (body[key].is_string()) t = parse_instant(body[key].get<std::string>());
  if (!t) errors.add(key, prefix + "-must-be-a-valid-date");
  return t;
}

// Reads optional text. Absent or null gives nullopt without an error, and a non-string adds
// must-be-a-string. The value is trimmed and measured in UTF-8 characters before the empty check.
// A value that is blank after trimming, such as three spaces, counts as not given.
std::optional<std::string> read_text(const json& body, const char* key, std::size_t max,
                                     http::FieldErrors& errors, const std::string& prefix) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  if (!body[key].is_string()) {
    errors.add(key, prefix + "-must-be-a-string");
    return std::nullopt;
  }
  auto t = text::trim(body[key].get<std::string>());
  if (text::utf8_length(t) > max) {
    errors.add(key, prefix + "-exceeds-maximum-length");
    return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  return t;
}

// Throws 422 equipment-not-available when free_units reports fewer free units of m than quantity
// between from and to; for example, 2 free against a quantity of 3 is refused. self is the
// reservation left out of the count, and 0 for a booking not yet stored.
void refuse_unless_free(db::Connection& conn, const Machine& m, std::int64_t from, std::int64_t to,
                        std::int64_t quantity, std::int64_t self = 0) {
  const auto free = free_units(conn, m.id, m.quantity, from, to, {self, 0});
  if (free < quantity)
    throw ApiError(422, "equipment-not-available", {{"rental_start", {"equipment-not-available"}}});
}

// Enforces the machine's own limits, each only when it is set. The minimum compares raw seconds:
// min_hours 4 against a 3-hour rental gives 10800 < 14400, so it is refused. The maximum compares
// both ends after to_local, so max_days 7 refuses a local difference above 604800.
void check_limits(const Machine& m, std::int64_t start, std::int64_t end) {
  if (m.min_hours && end - start < *m.min_hours * 3600)
    throw ApiError(422, "rental-shorter-than-minimum",
                   {{"rental_end", {"rental-shorter-than-minimum"}}});
  if (m.max_days && to_local(end) - to_local(start) > *m.max_days * 86400)
    throw ApiError(422, "rental-longer-than-maximum",
                   {{"rental_end", {"rental-longer-than-maximum"}}});
}

// Prices the period with the machine's hourly and daily rates and deposit through bill_of. create,
// extend and reschedule all use it, so the stored amounts follow the machine's rates at the time
// of each call.
Bill bill_for(const Machine& m, std::int64_t start, std::int64_t end, std::int64_t quantity) {
  return bill_of(start, end, quantity, {m.price_per_hour, m.price_per_day, m.deposit});
}

// Builds the stored search column from the reservation number, the customer name and the machine
// name. The parts are joined by the ASCII unit separator, and the result is folded the same way
// the list search folds its term.
std::string search_text(const std::string& number, const std::string& customer,
                        const std::string& machine) {
  return text::fold_text(number + "\x1f" + customer + "\x1f" + machine);
}

// Validates the whole body first and collects every field error, so the client sees them together.
// Lookups and the capacity check then run inside one transaction. Once throw_if_any passes, m,
// start, end and name are all set, and the dereferences below rely on that.
Response create(Context& ctx) {
  const auto body = ctx.body();
  http::FieldErrors errors;
  std::optional<std::int64_t> equipment_id;
  // equipment_id may be a JSON integer or a string that http::parse_id accepts; anything else is a
  // type error.
  if (!body.contains("equipment_id") || body["equipment_id"].is_null())
    errors.add("equipment_id", "equipment-id-is-required");
  else if (!body["equipment_id"].is_number_integer() &&
           !(body["equipment_id"].is_string() &&
             http::parse_id(body["equipment_id"].get<std::string>())))
    errors.add("equipment_id", "equipment-id-must-be-an-integer");
  else
    equipment_id = body["equipment_id"].is_string()
                       ? *http::parse_id(body["equipment_id"].get<std::string>())
                       : body["equipment_id"].get<std::int64_t>();
  // Unlike equipment_id, customer_id must be a JSON integer, so a numeric string is refused.
  std::optional<std::int64_t> customer_id;
  if (body.contains("customer_id") && !body["customer_id"].is_null()) {
    if (!body["customer_id"].is_number_integer())
      errors.add("customer_id", "customer-id-must-be-an-integer");
    else
      customer_id = body["customer_id"].get<std::int64_t>();
  }
  auto name = read_text(body, "customer_name", 255, errors, "customer-name");
  std::optional<std::string> email;
  // The email format is checked only when non-blank text was sent. A blank string leaves email
  // unset without an error.
  if (body.contains("customer_email") && !body["customer_email"].is_null()) {
    email = read_text(body, "customer_email", 255, errors, "customer-email");
    if (email && !http::is_valid_email_address(*email))
      errors.add("customer_email", "customer-email-must-be-valid");
  }
  const auto phone = read_text(body, "customer_phone", 50, errors, "customer-phone");
  const auto notes = read_text(body, "customer_notes", kNotesMax, errors, "customer-notes");
  const auto start = read_instant(body, "rental_start", errors, "rental-start");
  const auto end = read_instant(body, "rental_end", errors, "rental-end");
  const auto now = db::now();
  // A start up to kStartTolerance (300 seconds) before the server's now still passes.
  if (start && *start < now - kStartTolerance)
    errors.add("rental_start", "rental-start-must-be-in-the-future");
  if (start && end && *end <= *start)
    errors.add("rental_end", "rental-end-must-be-after-rental-start");
  if (start && end && *end - *start > kMaxSpan)
    errors.add("rental_end", "rental-longer-than-maximum");
  // Quantity defaults to 1 when absent or null. Accepted values run from 1 to kMaxQuantity.
  std::int64_t quantity = 1;
  if (body.contains("quantity") && !body["quantity"].is_null()) {
    if (!body["quantity"].is_number_integer())
      errors.add("quantity", "quantity-must-be-an-integer");
    else if (body["quantity"].get<std::int64_t>() < 1)
      errors.add("quantity", "quantity-must-be-at-least-one");
    else if (body["quantity"].get<std::int64_t>() > kMaxQuantity)
      errors.add("quantity", "quantity-exceeds-maximum-value");
    else
      quantity = body["quantity"].get<std::int64_t>();
  }
  auto& conn = ctx.db();
  // One write transaction from the capacity check to the insert: two bookings sent at
  // the same moment are checked one after the other.
  db::Transaction tx(conn);
  // A linked customer must belong to this company. It supplies the name when none was sent, and
  // its email when none was sent and it has one.
  if (customer_id) {
    auto c =
        conn.query("SELECT sort_name, email, phone FROM customers WHERE id = ? AND company_id = ?",
                   *customer_id, ctx.company_id());
    if (!c.step()) {
      errors.add("customer_id", "customer-not-found");
    } else {
      if (!name) name = c.text(0);
      if (!email && c.opt_text(1)) email = c.opt_text(1);
    }
  }
  // Skipped when read_text already recorded an error for customer_name, so the field carries one
  // error instead of two.
  if (!name && !errors.has("customer_name"))
    errors.add("customer_name", "customer-name-is-required");
  // An ApiError from load_machine becomes a field error, so it is reported together with the other
  // validation errors.
  std::optional<Machine> m;
  if (equipment_id) {
    try {
      m = load_machine(ctx, *equipment_id);
    } catch (const ApiError&) {
      errors.add("equipment_id", "equipment-not-found");
    }
  }
  errors.throw_if_any();
  // Only an active machine that is offered for rent and has a positive hourly price can be booked.
  if (m->status != "active" || !m->for_rent || m->price_per_hour <= 0)
    throw ApiError(422, "equipment-not-available-for-rent",
                   {{"equipment_id", {"equipment-not-available-for-rent"}}});
  // Limits and capacity are checked after validation and inside the transaction, so the free count
  // sees every booking committed before this one.
  check_limits(*m, *start, *end);
  refuse_unless_free(conn, *m, *start, *end, quantity);
  const auto bill = bill_for(*m, *start, *end, quantity);
  // The year is the first four characters of format_date applied to today's local day number,
  // which is local seconds divided by 86400.
  const auto year = format_date(to_local(now) / 86400).substr(0, 4);
  // Numbers run per company and year: the count of numbers with this year's prefix, plus one,
  // zero-padded to four digits. Forty-one earlier bookings in the year give 0042.
  auto seq = conn.query(
      "SELECT COUNT(*) FROM renting_reservations WHERE company_id = ? AND reservation_number LIKE "
      "?",
      ctx.company_id(), "WYN-" + year + "-%");
  seq.step();
  char number[32];
  std::snprintf(number, sizeof number, "WYN-%s-%04lld", year.c_str(),
                static_cast<long long>(seq.i64(0) + 1));
  // Machines that require manual confirmation start bookings as pending; all others are confirmed
  // at once.
  const std::string status = m->manual_confirmation ? "pending" : "confirmed";
  // Stores a snapshot of the rates at booking time. A daily rate that is missing or not positive
  // is stored as NULL.
  conn.exec(
      "INSERT INTO renting_reservations (company_id, equipment_id, reservation_number, status, "
      "customer_id, customer_name, customer_email, customer_phone, quantity, rental_start, "
      "rental_end, price_currency, hourly_rate, daily_rate, hours, days, base_price, "
      "discount_amount, final_price, deposit_amount, customer_notes, search_text, created_by, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?)",
      ctx.company_id(), m->id, std::string(number), status, customer_id, *name, email, phone,
      quantity, *start, *end, m->currency, m->price_per_hour,
      m->price_per_day && *m->price_per_day > 0 ? m->price_per_day : std::nullopt, bill.hours,
      bill.days, bill.base_price, bill.discount_amount, bill.final_price, bill.deposit_amount,
      notes, search_text(number, *name, m->name), ctx.user_id(), now, now);
  const auto id = conn.last_insert_id();
  // The first history entry has no old status.
  add_history(ctx, id, std::nullopt, status, std::nullopt);
  tx.commit();
  // Returns the new booking with its one-entry history and status 201.
  return Response::json(reservation_json(ctx, id), 201);
}

// Fields that the status, extension and reschedule routes need from a stored reservation.
struct Current {
  std::int64_t id, equipment_id, quantity, start, end;
  std::string status;
};

// Loads the reservation's current state, scoped to the company; a missing one gives
// reservation-not-found. Callers open the transaction first, so their checks and their update act
// on the same state.
Current load_current(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(
      "SELECT id, equipment_id, quantity, rental_start, rental_end, status FROM "
      "renting_reservations WHERE id = ? AND company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("reservation-not-found");
  return {st.i64(0), st.i64(1), st.i64(2), st.i64(3), st.i64(4), st.text(5)};
}

// Writes the new status and records old and new in the history. r must be the state loaded in the
// same transaction, because its status becomes the history's old status.
void set_status(Context& ctx, const Current& r, const std::string& status,
                const std::optional<std::string>& notes) {
  ctx.db().exec("UPDATE renting_reservations SET status = ?, updated_at = ? WHERE id = ?", status,
                db::now(), r.id);
  add_history(ctx, r.id, r.status, status, notes);
}

// Every refused state change shares this one 422 error, including the wrong starting states for
// extend and reschedule.
[[noreturn]] void refuse_transition() {
  throw ApiError(422, "status-transition-not-allowed");
}

// Forward steps of the status call; cancel and revert have their own routes.
bool forward_allowed(const std::string& from, const std::string& to) {
  // Statuses without an entry (completed, cancelled, rejected, no_show) have no forward step. For
  // example, confirmed to in_progress passes, while pending to in_progress is refused.
  static const std::map<std::string, std::set<std::string>> next = {
      {"pending", {"confirmed", "rejected"}},
      {"confirmed", {"in_progress", "no_show"}},
      {"in_progress", {"completed"}}};
  auto it = next.find(from);
  return it != next.end() && it->second.contains(to);
}

// One step back per status. pending, cancelled and rejected have none, so revert refuses them.
std::optional<std::string> previous_of(const std::string& status) {
  static const std::map<std::string, std::string> back = {{"confirmed", "pending"},
                                                          {"in_progress", "confirmed"},
                                                          {"no_show", "confirmed"},
                                                          {"completed", "in_progress"}};
  auto it = back.find(status);
  if (it == back.end()) return std::nullopt;
  return it->second;
}

// Notes are read before the status check, so both field errors come back together. A target of
// cancelled follows the same pending-or-confirmed rule as the cancel route; every other target
// must be a forward step.
Response change_status(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto notes = read_text(body, "notes", kNotesMax, errors, "notes");
  if (!body.contains("status") || !body["status"].is_string())
    errors.add("status", "invalid-status-value");
  errors.throw_if_any();
  // Any string passes here. An unknown value fails the transition check below with
  // status-transition-not-allowed.
  const auto status = body["status"].get<std::string>();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto r = load_current(ctx, id);
  if (status == "cancelled") {
    if (r.status != "pending" && r.status != "confirmed") refuse_transition();
  } else if (!forward_allowed(r.status, status)) {
    refuse_transition();
  }
  set_status(ctx, r, status, notes);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Only pending or confirmed bookings can be cancelled, and the history entry has no notes.
Response cancel(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto r = load_current(ctx, id);
  if (r.status != "pending" && r.status != "confirmed") refuse_transition();
  set_status(ctx, r, "cancelled", std::nullopt);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Moves a booking one step back, as given by previous_of. Every step back except the one from
// no_show is taken without a capacity check.
Response revert(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto r = load_current(ctx, id);
  const auto back = previous_of(r.status);
  if (!back) refuse_transition();
  // A no-show released its units; taking it back must find them free again.
  if (r.status == "no_show") {
    const auto m = load_machine(ctx, r.equipment_id);
    refuse_unless_free(conn, m, r.start, r.end, r.quantity, r.id);
  }
  set_status(ctx, r, *back, std::nullopt);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Lengthens a confirmed or running booking. The start stays as stored, so only the new end is
// validated.
Response extend(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto end = read_instant(body, "rental_end", errors, "rental-end");
  const auto notes = read_text(body, "notes", kNotesMax, errors, "notes");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto r = load_current(ctx, id);
  if (r.status != "confirmed" && r.status != "in_progress") refuse_transition();
  // The new end must be strictly later than the stored one; keeping or shortening it is refused.
  if (*end <= r.end)
    throw ApiError(422, "validation-failed",
                   {{"rental_end", {"rental-end-must-be-after-current-end"}}});
  const auto m = load_machine(ctx, r.equipment_id);
  // The maximum runs from the original start to the new end in local time, as in check_limits. The
  // minimum cannot be broken by lengthening, so it is not checked.
  if (m.max_days && to_local(*end) - to_local(r.start) > *m.max_days * 86400)
    throw ApiError(422, "rental-longer-than-maximum",
                   {{"rental_end", {"rental-longer-than-maximum"}}});
  // Only the added period, from the old end to the new end, is checked for capacity, with the
  // booking itself left out.
  refuse_unless_free(conn, m, r.end, *end, r.quantity, r.id);
  // The whole period is billed again at the machine's current rates.
  const auto bill = bill_for(m, r.start, *end, r.quantity);
  conn.exec(
      "UPDATE renting_reservations SET rental_end = ?, hourly_rate = ?, daily_rate = ?, hours = "
      "?, days = ?, base_price = ?, discount_amount = ?, final_price = ?, updated_at = ? WHERE id "
      "= ?",
      *end, m.price_per_hour,
      m.price_per_day && *m.price_per_day > 0 ? m.price_per_day : std::nullopt, bill.hours,
      bill.days, bill.base_price, bill.discount_amount, bill.final_price, db::now(), id);
  // The status does not change, so old and new are recorded as equal. When no notes were sent, a
  // generated text naming the new end is stored.
  add_history(ctx, id, r.status, r.status,
              notes ? notes : std::optional<std::string>("Przedłużono do " + db::iso_time(*end)));
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// A new period for a booking not yet handed over (the calendar's drag and resize): the
// checks of a new booking, the booking itself left out of the capacity count.
Response reschedule(Context& ctx) {
  // Applies the same span checks as create. Quantity and customer stay as stored, and only pending
  // or confirmed bookings can move.
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto start = read_instant(body, "rental_start", errors, "rental-start");
  const auto end = read_instant(body, "rental_end", errors, "rental-end");
  if (start && *start < db::now() - kStartTolerance)
    errors.add("rental_start", "rental-start-must-be-in-the-future");
  if (start && end && *end <= *start)
    errors.add("rental_end", "rental-end-must-be-after-rental-start");
  if (start && end && *end - *start > kMaxSpan)
    errors.add("rental_end", "rental-longer-than-maximum");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto r = load_current(ctx, id);
  if (r.status != "pending" && r.status != "confirmed") refuse_transition();
  const auto m = load_machine(ctx, r.equipment_id);
  // Limits and capacity are checked for the whole new period. Because r.id is left out, overlap
  // with the booking's own old period does not count.
  check_limits(m, *start, *end);
  refuse_unless_free(conn, m, *start, *end, r.quantity, r.id);
  const auto bill = bill_for(m, *start, *end, r.quantity);
  conn.exec(
      "UPDATE renting_reservations SET rental_start = ?, rental_end = ?, hourly_rate = ?, "
      "daily_rate = ?, hours = ?, days = ?, base_price = ?, discount_amount = ?, final_price = ?, "
      "updated_at = ? WHERE id = ?",
      *start, *end, m.price_per_hour,
      m.price_per_day && *m.price_per_day > 0 ? m.price_per_day : std::nullopt, bill.hours,
      bill.days, bill.base_price, bill.discount_amount, bill.final_price, db::now(), id);
  // The history records the move with old and new status equal and a text giving both new
  // instants.
  add_history(ctx, id, r.status, r.status,
              "Nowy termin: " + db::iso_time(*start) + " – " + db::iso_time(*end));
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Updates the company notes (body key notes) and the customer notes, and at least one of them must
// have text. Only keys present in the body are written, and a present key that is null or blank
// writes NULL. So {"notes": "", "customer_notes": "x"} clears the company notes and sets the
// customer notes.
Response update_notes(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto notes = read_text(body, "notes", kNotesMax, errors, "notes");
  const auto customer_notes =
      read_text(body, "customer_notes", kNotesMax, errors, "customer-notes");
  if (!notes && !customer_notes && !errors.has("notes") && !errors.has("customer_notes"))
    errors.add("notes", "notes-are-required");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Checks only that the reservation exists for this company; the returned state is not used.
  load_current(ctx, id);
  if (body.contains("notes"))
    conn.exec("UPDATE renting_reservations SET company_notes = ? WHERE id = ?", notes, id);
  if (body.contains("customer_notes"))
    conn.exec("UPDATE renting_reservations SET customer_notes = ? WHERE id = ?", customer_notes,
              id);
  // updated_at is bumped on its own, after whichever note columns were written.
  conn.exec("UPDATE renting_reservations SET updated_at = ? WHERE id = ?", db::now(), id);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Attaches an existing customer of this company. The stored customer_name, email and phone are
// left as they were. Errors are thrown at once instead of being collected.
Response link_customer(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  if (!body.contains("customer_id") || !body["customer_id"].is_number_integer())
    throw ApiError::field("customer_id", "customer-id-must-be-an-integer");
  const auto customer_id = body["customer_id"].get<std::int64_t>();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_current(ctx, id);
  auto c = conn.query("SELECT id FROM customers WHERE id = ? AND company_id = ?", customer_id,
                      ctx.company_id());
  if (!c.step()) throw ApiError::field("customer_id", "customer-not-found");
  conn.exec("UPDATE renting_reservations SET customer_id = ?, updated_at = ? WHERE id = ?",
            customer_id, db::now(), id);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

// Marks the deposit paid or unpaid, stored as 1 or 0. It is refused when the stored deposit amount
// is zero or less.
Response deposit(Context& ctx) {
  const auto id = ctx.id_param("id", "reservation-not-found");
  const auto body = ctx.body();
  if (!body.contains("deposit_paid") || !body["deposit_paid"].is_boolean())
    throw ApiError::field("deposit_paid", "deposit-paid-must-be-boolean");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_current(ctx, id);
  // load_current has already done the company check, so this lookup needs only the id.
  auto d = conn.query("SELECT deposit_amount FROM renting_reservations WHERE id = ?", id);
  d.step();
  if (d.i64(0) <= 0) throw ApiError(422, "reservation-has-no-deposit");
  conn.exec("UPDATE renting_reservations SET deposit_paid = ?, updated_at = ? WHERE id = ?",
            body["deposit_paid"].get<bool>() ? 1 : 0, db::now(), id);
  tx.commit();
  return Response::json(reservation_json(ctx, id));
}

}  // namespace

// [from, to) of a calendar query: local days, the end day included. Unset ends are open.
std::pair<std::int64_t, std::int64_t> calendar_range(const http::Request& req) {
  // Without start_date the range opens at 0; without end_date it ends at half the int64 maximum.
  std::int64_t from = 0, to = std::numeric_limits<std::int64_t>::max() / 2;
  for (const char* key : {"start_date", "end_date"}) {
    const auto& v = req.query_param(key);
    if (v.empty()) continue;
    // Only the first ten characters are parsed, so a date-time value is cut down to its date.
    const auto day = parse_date(v.size() > 10 ? std::string_view(v).substr(0, 10) : v);
    if (!day) throw ApiError(422, "invalid-list-query", {{key, {"invalid-date"}}});
    // start_date becomes the instant of that local day's midnight. end_date becomes the next local
    // midnight, which keeps the whole end day inside the half-open range, so the same day for both
    // covers exactly one local day.
    if (std::string(key) == "start_date")
      from = from_local(*day * 86400);
    else
      to = from_local((*day + 1) * 86400);
  }
  // An end day earlier than the start day is reported on end_date.
  if (to <= from) throw ApiError(422, "invalid-list-query", {{"end_date", {"invalid-date"}}});
  return {from, to};
}

// Returns the company's internal usages that overlap [from, to): each starts before to and ends
// after from, so a usage spanning the whole range is included. Cancelled usages are left out. The
// equipment id is bound twice, so NULL selects every machine. At most 2000 rows are returned,
// earliest first.
json usage_events(Context& ctx, std::int64_t from, std::int64_t to,
                  std::optional<std::int64_t> equipment_id) {
  auto& conn = ctx.db();
  json events = json::array();
  auto st = conn.query(
      "SELECT u.id, u.title, u.starts_at, u.ends_at, u.status, u.quantity, u.assigned_by, e.id, "
      "e.name FROM renting_internal_usages u JOIN renting_equipment e ON e.id = u.equipment_id "
      "WHERE u.company_id = ? AND u.status <> 'cancelled' AND u.starts_at < ? AND u.ends_at > ? "
      "AND (? IS NULL OR u.equipment_id = ?) ORDER BY u.starts_at LIMIT 2000",
      ctx.company_id(), to, from, equipment_id, equipment_id);
  while (st.step()) {
    // assigned_by shows only the name from user_name_json, or null when it returns null.
    const auto by = user_name_json(conn, st.opt_i64(6));
    events.push_back({{"id", st.i64(0)},
                      {"type", "internal_usage"},
                      {"title", st.text(1)},
                      {"start", db::iso_time(st.i64(2))},
                      {"end", db::iso_time(st.i64(3))},
                      {"color", kUsageColour},
                      {"status", st.text(4)},
                      {"quantity", st.i64(5)},
                      {"assigned_by", by.is_null() ? json(nullptr) : by["name"]},
                      {"equipment_id", st.i64(7)},
                      {"equipment", st.text(8)}});
  }
  return events;
}

namespace {

// Lists reservations in the four active statuses that overlap the range, using the same overlap
// rule and 2000-row cap as usage_events. All internal usages of the range follow, unfiltered by
// machine, so one response holds up to 4000 events.
Response calendar(Context& ctx) {
  const auto [from, to] = calendar_range(ctx.req);
  auto& conn = ctx.db();
  json events = json::array();
  auto st = conn.query(
      "SELECT r.id, r.reservation_number, r.status, r.rental_start, r.rental_end, "
      "r.customer_name, r.quantity, r.final_price, r.price_currency, e.id, e.name FROM "
      "renting_reservations r JOIN renting_equipment e ON e.id = r.equipment_id WHERE "
      "r.company_id = ? AND r.status IN ('pending', 'confirmed', 'in_progress', 'completed') AND "
      "r.rental_start < ? AND r.rental_end > ? ORDER BY r.rental_start LIMIT 2000",
      ctx.company_id(), to, from);
  while (st.step()) {
    const auto status = st.text(2);
    std::string colour = "#9E9E9E";
    // The last matching pair wins, and the grey default stays for a status without a pair.
    for (const auto& c : kColours)
      if (status == c[0]) colour = c[1];
    // The title is the machine name (column 10), which is also sent as equipment.
    events.push_back({{"id", st.i64(0)},
                      {"type", "reservation"},
                      {"title", st.text(10)},
                      {"reservation_number", st.text(1)},
                      {"status", status},
                      {"start", db::iso_time(st.i64(3))},
                      {"end", db::iso_time(st.i64(4))},
                      {"color", colour},
                      {"customer_name", st.text(5)},
                      {"quantity", st.i64(6)},
                      {"final_price", money_json(st.i64(7))},
                      {"price_currency", st.text(8)},
                      {"equipment_id", st.i64(9)},
                      {"equipment", st.text(10)}});
  }
  for (auto& e : usage_events(ctx, from, to, std::nullopt)) events.push_back(std::move(e));
  return Response::json({{"events", events}});
}

}  // namespace

// Creates the sort indexes for list_def at install time, then registers the routes. Reads need
// view, booking needs create, and every change needs edit.
void install_reservation_routes(App& app) {
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/renting/reservations";
  r.get(base, company("renting", "view"), list);
  r.post(base, company("renting", "create"), create);
  r.get(base + "/calendar", company("renting", "view"), calendar);
  // Reading a single reservation includes its status history.
  r.get(base + "/{id}", company("renting", "view"), [](Context& ctx) {
    return Response::json(reservation_json(ctx, ctx.id_param("id", "reservation-not-found")));
  });
  r.patch(base + "/{id}/status", company("renting", "edit"), change_status);
  r.patch(base + "/{id}/cancel", company("renting", "edit"), cancel);
  r.patch(base + "/{id}/extend", company("renting", "edit"), extend);
  r.patch(base + "/{id}/reschedule", company("renting", "edit"), reschedule);
  r.patch(base + "/{id}/notes", company("renting", "edit"), update_notes);
  r.patch(base + "/{id}/customer", company("renting", "edit"), link_customer);
  r.patch(base + "/{id}/revert", company("renting", "edit"), revert);
  r.patch(base + "/{id}/deposit", company("renting", "edit"), deposit);
}

}  // namespace kelvane::renting
