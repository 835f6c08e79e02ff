// Internal usages: the company's own use of a machine on a day, checked against the
// machine's reservations and other usages.
#include "availability.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "local_time.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Half-filled by read_window: date, times and the two instants are set only when the date and both
// times parse and the end is after the start; otherwise they keep their defaults, and quantity
// defaults to 1.
struct UsageWindow {
  std::string date, start_time, end_time;
  std::int64_t starts_at = 0, ends_at = 0, quantity = 1;
};

// Collects every problem with the date, times and quantity into `errors` rather than stopping at
// the first, so the client sees all field errors at once; callers must call throw_if_any before
// using the window.
UsageWindow read_window(const json& body, http::FieldErrors& errors) {
  UsageWindow w;
  std::optional<std::int64_t> day;
  std::optional<int> start, end;
  // Only the first ten characters are parsed, so a value such as a full date-time string is cut
  // down to its date part before validation.
  if (!body.contains("usage_date") || !body["usage_date"].is_string() ||
      body["usage_date"].get<std::string>().empty())
    errors.add("usage_date", "usage-date-is-required");
  else if (!(day = parse_date(body["usage_date"].get<std::string>().substr(0, 10))))
    errors.add("usage_date", "usage-date-must-be-a-valid-date");
  if (!body.contains("start_time") || !body["start_time"].is_string() ||
      body["start_time"].get<std::string>().empty())
    errors.add("start_time", "start-time-is-required");
  else if (!(start = parse_hhmm(body["start_time"].get<std::string>())))
    errors.add("start_time", "start-time-has-invalid-format");
  if (!body.contains("end_time") || !body["end_time"].is_string() ||
      body["end_time"].get<std::string>().empty())
    errors.add("end_time", "end-time-is-required");
  else if (!(end = parse_hhmm(body["end_time"].get<std::string>())))
    errors.add("end_time", "end-time-has-invalid-format");
  // An end equal to the start is rejected as well, so a usage always spans at least one minute.
  if (start && end && *end <= *start) errors.add("end_time", "end-time-must-be-after-start-time");
  // An absent or null quantity keeps the default of 1; otherwise it must be an integer from 1 to
  // 10000 inclusive.
  if (body.contains("quantity") && !body["quantity"].is_null()) {
    if (!body["quantity"].is_number_integer())
      errors.add("quantity", "quantity-must-be-an-integer");
    else if (body["quantity"].get<std::int64_t>() < 1)
      errors.add("quantity", "quantity-must-be-at-least-one");
    else if (body["quantity"].get<std::int64_t>() > 10000)
      errors.add("quantity", "quantity-exceeds-maximum-value");
    else
      w.quantity = body["quantity"].get<std::int64_t>();
  }
  // The end-after-start test is repeated so that a rejected pair never produces a window;
  // `starts_at` and `ends_at` then stay 0.
  if (day && start && end && *end > *start) {
    w.date = format_date(*day);
    w.start_time = format_hhmm(*start);
    w.end_time = format_hhmm(*end);
    // The day count is scaled to seconds and the time is taken as minutes since midnight; for day
    // 3 and "08:30" (510 minutes) this gives 3*86400 + 510*60 = 289800 before from_local adjusts
    // it.
    w.starts_at = from_local(*day * 86400 + *start * 60);
    w.ends_at = from_local(*day * 86400 + *end * 60);
  }
  return w;
}

// Lists the machine's reservations and internal usages that overlap the window and reports whether
// enough units stay free; overlaps are only informative, since is_available depends on the free
// count alone.
json conflicts(Context& ctx, const Machine& m, const UsageWindow& w) {
  auto& conn = ctx.db();
  json reservations = json::array();
  // Intervals are treated as half-open: a reservation ending at 10:00 does not overlap a usage
  // starting at 10:00, because rental_end > starts_at fails.
  auto r = conn.query(
      "SELECT id, reservation_number, customer_name, rental_start, rental_end, quantity FROM "
      "renting_reservations WHERE equipment_id = ? AND status IN ('pending', 'confirmed', "
      "'in_progress') AND rental_start < ? AND rental_end > ? ORDER BY rental_start",
      m.id, w.ends_at, w.starts_at);
  while (r.step()) {
    reservations.push_back({{"id", r.i64(0)},
                            {"reservation_number", r.text(1)},
                            {"customer_name", r.text(2)},
                            {"rental_start", db::iso_time(r.i64(3))},
                            {"rental_end", db::iso_time(r.i64(4))},
                            {"quantity", r.i64(5)}});
  }
  json usages = json::array();
  // Only scheduled and in-progress usages count, which matches the 'scheduled' status that create
  // inserts, so newly created usages block later ones.
  auto u = conn.query(
      "SELECT id, title, usage_date, start_time, end_time, quantity FROM renting_internal_usages "
      "WHERE equipment_id = ? AND status IN ('scheduled', 'in_progress') AND starts_at < ? AND "
      "ends_at > ? ORDER BY starts_at",
      m.id, w.ends_at, w.starts_at);
  while (u.step()) {
    usages.push_back({{"id", u.i64(0)},
                      {"title", u.text(1)},
                      {"usage_date", u.text(2)},
                      {"start_time", u.text(3)},
                      {"end_time", u.text(4)},
                      {"quantity", u.i64(5)}});
  }
  // A negative free count is reported as 0. Example: with 2 free units and a requested quantity of
  // 3, the answer has is_available false even if no conflicting rows are listed.
  const auto free =
      std::max<std::int64_t>(0, free_units(conn, m.id, m.quantity, w.starts_at, w.ends_at));
  return {{"is_available", free >= w.quantity},
          {"has_conflicts", !reservations.empty() || !usages.empty()},
          {"available_quantity", free},
          {"requested_quantity", w.quantity},
          {"conflicting_reservations", reservations},
          {"conflicting_internal_usages", usages}};
}

// Field errors are thrown before the machine is loaded, so a bad body is reported even for a
// machine id that does not resolve.
Response check(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto w = read_window(body, errors);
  errors.throw_if_any();
  const auto m = load_machine(ctx, id);
  return Response::json(conflicts(ctx, m, w));
}

// Returns the trimmed text, or nullopt when the key is absent, null, not a string, or blank after
// trimming. An over-long value still gets its error but is returned, so the caller relies on
// throw_if_any to stop.
std::optional<std::string> read_text(const json& body, const char* key, std::size_t max,
                                     http::FieldErrors& errors, const std::string& prefix) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  if (!body[key].is_string()) {
    errors.add(key, prefix + "-must-be-a-string");
    return std::nullopt;
  }
  auto t = text::trim(body[key].get<std::string>());
  if (text::utf8_length(t) > max) errors.add(key, prefix + "-exceeds-maximum-length");
  if (t.empty()) return std::nullopt;
  return t;
}

// The company filter makes a usage belonging to another company answer not-found rather than
// expose its data.
json usage_json(Context& ctx, std::int64_t id) {
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT u.id, u.title, u.description, u.notes, u.usage_date, u.start_time, u.end_time, "
      "u.quantity, u.status, u.assigned_by, u.created_at, u.updated_at, e.id, e.name FROM "
      "renting_internal_usages u JOIN renting_equipment e ON e.id = u.equipment_id WHERE u.id = ? "
      "AND u.company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("internal-usage-not-found");
  // Nullable text columns become JSON null instead of an empty string.
  auto opt = [&](int i) { return st.opt_text(i) ? json(*st.opt_text(i)) : json(nullptr); };
  return {{"id", st.i64(0)},
          {"title", st.text(1)},
          {"description", opt(2)},
          {"notes", opt(3)},
          {"usage_date", st.text(4)},
          {"start_time", st.text(5)},
          {"end_time", st.text(6)},
          {"quantity", st.i64(7)},
          {"status", st.text(8)},
          {"assigned_by", user_name_json(conn, st.opt_i64(9))},
          {"created_at", db::iso_time(st.i64(10))},
          {"updated_at", db::iso_time(st.i64(11))},
          {"equipment", {{"id", st.i64(12)}, {"name", st.text(13)}}}};
}

// Validation of every field happens before the transaction opens, so bad input never takes the
// write lock.
Response create(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  const auto title = read_text(body, "title", 255, errors, "title");
  // A non-string or over-long title already carries its own error, so the required error is added
  // only when the title is simply absent or blank.
  if (!title && !errors.has("title")) errors.add("title", "title-is-required");
  const auto description = read_text(body, "description", 5000, errors, "description");
  const auto notes = read_text(body, "notes", 2000, errors, "notes");
  const auto w = read_window(body, errors);
  errors.throw_if_any();
  auto& conn = ctx.db();
  // The check and the insert share one write transaction, whatever the client showed.
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  if (m.status == "sold") throw ApiError(422, "equipment-is-sold");
  // Availability is recomputed inside the transaction instead of trusting an earlier
  // check-conflicts answer, so two concurrent creates cannot both take the last units.
  if (free_units(conn, m.id, m.quantity, w.starts_at, w.ends_at) < w.quantity)
    throw ApiError(422, "insufficient-availability", {{"quantity", {"insufficient-availability"}}});
  const auto now = db::now();
  conn.exec(
      "INSERT INTO renting_internal_usages (company_id, equipment_id, title, description, notes, "
      "usage_date, start_time, end_time, starts_at, ends_at, quantity, status, assigned_by, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'scheduled', ?, ?, ?)",
      ctx.company_id(), m.id, *title, description, notes, w.date, w.start_time, w.end_time,
      w.starts_at, w.ends_at, w.quantity, ctx.user_id(), now, now);
  // The new id is read before commit, on the same connection that ran the insert.
  const auto usage = conn.last_insert_id();
  tx.commit();
  // The response is rebuilt from the stored row after commit, so it shows the normalized date and
  // times and the resolved assigned_by name.
  return Response::json(usage_json(ctx, usage), 201);
}

Response calendar(Context& ctx) {
  const auto [from, to] = calendar_range(ctx.req);
  std::optional<std::int64_t> equipment;
  // An empty equipment_id means no filter; a value that is not a valid id is a 422 and is not
  // ignored.
  if (const auto& e = ctx.req.query_param("equipment_id"); !e.empty()) {
    equipment = http::parse_id(e);
    if (!equipment)
      throw ApiError(422, "invalid-list-query", {{"equipment_id", {"invalid-filter-value"}}});
  }
  return Response::json({{"events", usage_events(ctx, from, to, equipment)}});
}

}  // namespace

void install_usage_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  // Creating needs the renting create permission, while checking conflicts, although it is a POST,
  // only reads and needs view.
  r.post("companies/renting/equipment/{id}/internal-usages", company("renting", "create"), create);
  r.post("companies/renting/equipment/{id}/internal-usages/check-conflicts",
         company("renting", "view"), check);
  r.get("companies/renting/internal-usages/calendar", company("renting", "view"), calendar);
  r.get("companies/renting/internal-usages/{id}", company("renting", "view"), [](Context& ctx) {
    return Response::json(usage_json(ctx, ctx.id_param("id", "internal-usage-not-found")));
  });
}

}  // namespace kelvane::renting
