// Tables of requests and offers, and how they are answered.
#include <ctime>
#include <unordered_map>

#include "core/money/decimal.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {

using db::ColumnKind;

namespace {

// A NULL column becomes JSON null rather than an empty string, so clients can tell an unset field
// from an empty one.
json text_or_null(const db::Stmt& st, int col) {
  auto v = st.opt_text(col);
  return v ? json(*v) : json(nullptr);
}

json int_or_null(const db::Stmt& st, int col) {
  auto v = st.opt_i64(col);
  return v ? json(*v) : json(nullptr);
}

// Money columns hold whole cents. Two decimal places turn 12345 into the amount 123.45, and a NULL
// budget or price stays null.
json money_or_null(const db::Stmt& st, int col) {
  auto v = st.opt_i64(col);
  return v ? money::Decimal::from_units(*v, 2).to_json() : json(nullptr);
}

// Parsing runs without exceptions. Malformed stored text, or valid JSON that is not an array,
// therefore answers [] instead of failing the whole response.
json json_array_or_empty(const db::Stmt& st, int col) {
  auto parsed = json::parse(st.text(col), nullptr, false);
  return parsed.is_array() ? parsed : json::array();
}

// "?, ?, ?" for n values.
std::string placeholders(std::size_t n) {
  // For example, n = 3 gives "?, ?, ?". Callers return before n can be zero.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

// Each id becomes one bound value, matching one "?" that placeholders produces for the same count.
std::vector<db::Value> id_values(const std::vector<std::int64_t>& ids) {
  std::vector<db::Value> v;
  v.reserve(ids.size());
  for (auto id : ids) v.push_back(db::Value::of(id));
  return v;
}

// SQL IN returns rows in any order, so the answer is rebuilt in the caller's id order. An id with
// no row, for example one dropped by an inner join, is simply skipped. Rows are moved out of the
// map, which is spent afterwards.
json in_order(const std::vector<std::int64_t>& ids, std::unordered_map<std::int64_t, json>& rows) {
  json out = json::array();
  for (auto id : ids) {
    if (auto it = rows.find(id); it != rows.end()) out.push_back(std::move(it->second));
  }
  return out;
}

}  // namespace

// Gives today's date in UTC as YYYY-MM-DD; the buffer holds the ten characters plus the
// terminator. This format sorts like the calendar, so plain string comparison against stored dates
// such as expiry_date decides expiry, e.g. "2024-03-09" < "2024-03-10".
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[11];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Column list of work_requests, built once on first use and shared by reference. Integer and time
// columns are marked; the others carry no explicit kind. Inserts, updates and list sorting go
// through this definition.
const db::Table& requests_table() {
  static const db::Table table{"work_requests",
                               {{"company_type_id", ColumnKind::integer},
                                {"title"},
                                {"short_description"},
                                {"description"},
                                {"additional_information"},
                                {"budget_cents", ColumnKind::integer},
                                {"budget_currency"},
                                {"budget_type"},
                                {"urgency"},
                                {"country"},
                                {"city"},
                                {"district"},
                                {"address"},
                                {"phone"},
                                {"phone_code"},
                                {"email"},
                                {"execution_mode"},
                                {"execution_deadline"},
                                {"expiry_date"},
                                {"images"},
                                {"documents"},
                                {"status"},
                                {"created_at", ColumnKind::time},
                                {"updated_at", ColumnKind::time}}};
  return table;
}

// Built once in the same way for offers; price_cents and estimated_duration are integer columns
// and the two timestamps are time columns.
const db::Table& offers_table() {
  static const db::Table table{"work_request_offers",
                               {{"work_request_id", ColumnKind::integer},
                                {"price_cents", ColumnKind::integer},
                                {"price_currency"},
                                {"note"},
                                {"private_note"},
                                {"estimated_duration", ColumnKind::integer},
                                {"available_from"},
                                {"status"},
                                {"created_at", ColumnKind::time},
                                {"updated_at", ColumnKind::time}}};
  return table;
}

json requests_json(Context& ctx, const std::vector<std::int64_t>& ids, bool with_counts) {
  // An empty id list answers [] without a query, which also avoids an empty "IN ()".
  if (ids.empty()) return json::array();
  auto values = id_values(ids);
  // Today's date goes first so that it binds to ?1 in the active test. The bare "?" markers after
  // it take the numbers 2 onward, one per id.
  values.insert(values.begin(), db::Value::of(today()));
  // is_active is true only for an open request whose expiry date is today or later. offers_count
  // counts only priced offers, leaving out declines without a price, while pending_offers_count
  // counts by status alone. The inner joins leave out a request whose company or company type row
  // is missing.
  auto st = ctx.db().query_values(
      "SELECT r.id, r.company_type_id, t.name, r.title, r.short_description, r.description,"
      " r.additional_information, r.budget_cents, r.budget_currency, r.budget_type, r.urgency,"
      " r.country, r.city, r.district, r.address, r.phone, r.phone_code, r.email,"
      " r.execution_mode, r.execution_deadline, r.expiry_date, r.images, r.documents, r.status,"
      " (r.status = 'open' AND r.expiry_date >= ?1), r.created_at, r.updated_at,"
      " c.id, c.name, c.city, c.country,"
      " (SELECT count(*) FROM work_request_offers o WHERE o.work_request_id = r.id"
      "    AND o.price_cents IS NOT NULL),"
      " (SELECT count(*) FROM work_request_offers o WHERE o.work_request_id = r.id"
      "    AND o.status = 'pending')"
      " FROM work_requests r JOIN companies c ON c.id = r.company_id"
      " JOIN company_types t ON t.id = r.company_type_id"
      " WHERE r.id IN (" +
          placeholders(ids.size()) + ")",
      values);
  std::unordered_map<std::int64_t, json> rows;
  while (st.step()) {
    json r = {{"id", st.i64(0)},
              {"company_type_id", st.i64(1)},
              {"company_type", st.text(2)},
              {"title", st.text(3)},
              {"short_description", text_or_null(st, 4)},
              {"description", st.text(5)},
              {"additional_information", text_or_null(st, 6)},
              {"budget", money_or_null(st, 7)},
              {"budget_currency", st.text(8)},
              {"budget_type", st.text(9)},
              {"urgency", st.text(10)},
              {"country", st.text(11)},
              {"city", st.text(12)},
              {"district", st.text(13)},
              {"address", text_or_null(st, 14)},
              {"phone", text_or_null(st, 15)},
              {"phone_code", text_or_null(st, 16)},
              {"email", text_or_null(st, 17)},
              {"execution_mode", st.text(18)},
              {"execution_deadline", text_or_null(st, 19)},
              {"expiry_date", st.text(20)},
              {"images", json_array_or_empty(st, 21)},
              {"documents", json_array_or_empty(st, 22)},
              {"status", st.text(23)},
              {"is_active", st.boolean(24)},
              {"created_at", db::iso_time(st.i64(25))},
              {"updated_at", db::iso_time(st.i64(26))},
              {"company",
               {{"id", st.i64(27)},
                {"name", st.text(28)},
                {"city", text_or_null(st, 29)},
                {"country", text_or_null(st, 30)}}}};
    // The query computes both counts in every case; with_counts only decides whether they appear
    // in the JSON.
    if (with_counts) {
      r["offers_count"] = st.i64(31);
      r["pending_offers_count"] = st.i64(32);
    }
    rows.emplace(st.i64(0), std::move(r));
  }
  return in_order(ids, rows);
}

// Single-request form of requests_json, giving nullopt when the id has no row.
std::optional<json> request_json(Context& ctx, std::int64_t id, bool with_counts) {
  auto rows = requests_json(ctx, {id}, with_counts);
  if (rows.empty()) return std::nullopt;
  return rows[0];
}

// Uses the same id-driven batching as requests_json, with today bound to ?1 for
// work_request_is_active.
json offers_json(Context& ctx, const std::vector<std::int64_t>& ids, bool for_bidder) {
  if (ids.empty()) return json::array();
  auto values = id_values(ids);
  values.insert(values.begin(), db::Value::of(today()));
  // Joins companies twice: rc is the request's publisher and bc is the bidding company. Which of
  // the two is shown depends on for_bidder.
  auto st = ctx.db().query_values(
      "SELECT o.id, o.work_request_id, o.price_cents, o.price_currency, o.note, o.private_note,"
      " o.estimated_duration, o.available_from, o.status, o.created_at, o.updated_at,"
      " r.title, r.expiry_date, r.execution_deadline, (r.status = 'open' AND r.expiry_date >= ?1),"
      " rc.id, rc.name, bc.id, bc.name, bc.city"
      " FROM work_request_offers o JOIN work_requests r ON r.id = o.work_request_id"
      " JOIN companies rc ON rc.id = r.company_id JOIN companies bc ON bc.id = o.company_id"
      " WHERE o.id IN (" +
          placeholders(ids.size()) + ")",
      values);
  std::unordered_map<std::int64_t, json> rows;
  while (st.step()) {
    // Column 5, the private note, is skipped here and added only for the bidder below.
    json o = {{"id", st.i64(0)},
              {"work_request_id", st.i64(1)},
              {"price", money_or_null(st, 2)},
              {"price_currency", text_or_null(st, 3)},
              {"note", text_or_null(st, 4)},
              {"estimated_duration", int_or_null(st, 6)},
              {"available_from", text_or_null(st, 7)},
              {"status", st.text(8)},
              {"created_at", db::iso_time(st.i64(9))},
              {"updated_at", db::iso_time(st.i64(10))},
              {"work_request_title", st.text(11)},
              {"work_request_expiry_date", st.text(12)},
              {"work_request_execution_deadline", text_or_null(st, 13)},
              {"work_request_is_active", st.boolean(14)}};
    // The private note is the bidder's own; the publisher never receives it.
    if (for_bidder) {
      o["private_note"] = text_or_null(st, 5);
      o["company"] = {{"id", st.i64(15)}, {"name", st.text(16)}};
    } else {
      // The publisher instead sees the bidder's company, together with its city.
      o["company"] = {{"id", st.i64(17)}, {"name", st.text(18)}, {"city", text_or_null(st, 19)}};
    }
    rows.emplace(st.i64(0), std::move(o));
  }
  return in_order(ids, rows);
}

}  // namespace kelvane::work_requests
