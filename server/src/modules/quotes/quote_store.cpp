/*
 * Persists quotes and their versions and builds their JSON answers. Versions are numbered per
 * company and year from a counter table. Each save rewrites the version row, its items and its
 * totals from the input. refresh_quote then copies the current version's title, status, totals and
 * search text onto the quotes row, which is what the list endpoints read and filter.
 * set_version_status calls refresh_quote itself. Readers rebuild the customer, VAT breakdown and
 * converted totals from the stored version, and the list definition wires the filters and row
 * loader into the shared list runner.
 */
#include "quote_store.hpp"

#include <ctime>

#include "core/db/search.hpp"
#include "core/http/list_runner.hpp"
#include "core/http/validate.hpp"
#include "modules/orders/order_input.hpp"
#include "core/text/fold.hpp"
#include "modules/orders/money.hpp"
#include "modules/pricing/pricing.hpp"
#include "modules/settings/settings.hpp"
#include "quote_rules.hpp"

namespace kelvane::quotes {
namespace {

using http::ApiError;
namespace om = orders::money;

// Maps an absent optional to JSON null instead of an empty value, and the next helper does the
// same for ids.
json text_or_null(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}
json id_or_null(const std::optional<std::int64_t>& v) {
  return v ? json(*v) : json(nullptr);
}
// Amounts answered as exact JSON numbers (12.5 for 1250 grosze).
json amount_json(std::int64_t minor) {
  return money::Decimal::from_units(minor, 2).to_json();
}
// scale is the number of implied decimals, e.g. 3 for thousandths of quantity and 4 for price.
json fixed_json(const std::optional<std::int64_t>& v, int scale) {
  if (!v) return nullptr;
  return money::Decimal::from_units(*v, scale).to_json();
}

// The year is taken in UTC, so a timestamp just after local midnight on New Year may still count
// toward the previous year.
int year_of(std::int64_t when) {
  std::time_t t = static_cast<std::time_t>(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

// Uses the company name first, then first and last name joined by one space, and then the email.
// Keys that are missing or not strings count as empty.
std::string customer_display(const json& snap) {
  auto s = [&](const char* k) {
    return snap.contains(k) && snap[k].is_string() ? snap[k].get<std::string>() : std::string();
  };
  if (!s("name").empty()) return s("name");
  auto full = s("first_name");
  if (!s("last_name").empty()) full += (full.empty() ? "" : " ") + s("last_name");
  return full.empty() ? s("email") : full;
}

}  // namespace

// Formats minor units with two decimal places for text output.
std::string amount_text(std::int64_t minor) {
  return om::format_fixed(minor, 2);
}

// The upsert creates the counter at 1 on the first quote of a year and increments it after that.
// The row is then read back to get the number just taken.
std::string next_quote_number(db::Connection& conn, std::int64_t company_id, std::int64_t when) {
  const int year = year_of(when);
  conn.exec(
      "INSERT INTO quote_counters (company_id, year, last_number) VALUES (?, ?, 1)"
      " ON CONFLICT (company_id, year) DO UPDATE SET last_number = last_number + 1",
      company_id, year);
  auto st = conn.query("SELECT last_number FROM quote_counters WHERE company_id = ? AND year = ?",
                       company_id, year);
  st.step();
  char buf[32];
  // The number is zero-padded to four digits, e.g. counter 7 gives "OF-<year>-0007". Numbers of
  // five digits or more simply widen the field.
  std::snprintf(buf, sizeof buf, "OF-%d-%04lld", year, static_cast<long long>(st.i64(0)));
  return buf;
}

// Copies the customer's current fields into JSON so the version keeps them even if the customer
// changes later.
std::optional<json> customer_snapshot(db::Connection& conn, std::int64_t company_id,
                                      std::int64_t customer_id) {
  auto st = conn.query(
      "SELECT first_name, last_name, name, is_company, address, zip_code, city, vat_id, email,"
      " phone, phone_code, regon_id, country FROM customers WHERE id = ? AND company_id = ?",
      customer_id, company_id);
  // A customer that does not exist or belongs to another company yields nullopt.
  if (!st.step()) return std::nullopt;
  // vat_country_code is fixed to "PL" and is not read from the customer.
  return json{{"customer_id", customer_id},
              {"first_name", text_or_null(st.opt_text(0))},
              {"last_name", text_or_null(st.opt_text(1))},
              {"name", text_or_null(st.opt_text(2))},
              {"is_company", st.boolean(3)},
              {"address", text_or_null(st.opt_text(4))},
              {"zip_code", text_or_null(st.opt_text(5))},
              {"city", text_or_null(st.opt_text(6))},
              {"vat_id", text_or_null(st.opt_text(7))},
              {"email", text_or_null(st.opt_text(8))},
              {"phone", text_or_null(st.opt_text(9))},
              {"phone_code", text_or_null(st.opt_text(10))},
              {"regon_id", text_or_null(st.opt_text(11))},
              {"country", text_or_null(st.opt_text(12))},
              {"vat_country_code", "PL"}};
}

// Passing version_id 0 creates a new draft version with the given number. Any other id rewrites
// that existing version. Either way the id that was written is returned.
std::int64_t save_version(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id,
                          std::int64_t version_id, int number, const VersionInput& in,
                          std::int64_t user_id) {
  const auto now = db::now();
  // The document's contact address: the person who prepared the quote.
  std::optional<std::string> contact;
  {
    // A user who is not found leaves contact unset, so contact_email is stored as NULL.
    auto u = conn.query("SELECT email FROM users WHERE id = ?", user_id);
    if (u.step()) contact = u.opt_text(0);
  }
  // show_logo is tri-state: an absent input stores NULL, while true and false store 1 and 0.
  std::optional<std::int64_t> show_logo;
  if (in.show_logo) show_logo = *in.show_logo ? 1 : 0;
  if (version_id == 0) {
    conn.exec(
        "INSERT INTO quote_versions (company_id, quote_id, version, status, created_by,"
        " created_at, updated_at) VALUES (?, ?, ?, 'draft', ?, ?, ?)",
        company_id, quote_id, number, user_id, now, now);
    version_id = conn.last_insert_id();
  }
  // Every field is overwritten on each save. When payment_method is absent, it is stored as
  // "bank-transfer".
  conn.exec(
      "UPDATE quote_versions SET title = ?, description = ?, additional_notes = ?, law_notes = ?,"
      " validity_date = ?, creation_date = ?, due_date = ?, currency = ?, payment_method = ?,"
      " show_logo = ?, contact_email = ?, customer_snapshot = ?, images = ?, margin_bp = ?,"
      " client_budget = ?, client_budget_currency = ?, work_request_id = ?,"
      " work_request_offer_id = ?, updated_at = ? WHERE id = ?",
      in.title, in.description, in.additional_notes, in.law_notes, in.validity_date,
      in.creation_date, in.due_date, in.currency, in.payment_method.value_or("bank-transfer"),
      show_logo, contact, in.customer_snapshot.dump(), in.images.dump(), in.margin_bp,
      in.client_budget, in.client_budget_currency, in.work_request_id, in.work_request_offer_id,
      now, version_id);
  // Items are deleted and reinserted in input order, so positions run 0, 1, 2… with no gaps after
  // every save.
  conn.exec("DELETE FROM quote_items WHERE version_id = ?", version_id);
  std::int64_t net = 0, vat = 0;
  int position = 0;
  for (const auto& it : in.items) {
    // An unrecognised vat_rate code is priced at 23 percent, while the code itself is stored as
    // given.
    const auto pct = om::vat_percent(it.vat_rate).value_or(23);
    // Missing margin or discount are computed as zero, but the raw optional values are what gets
    // stored in the item row below.
    auto line = line_value({it.quantity_milli, it.price_e4, it.margin_bp.value_or(0),
                            it.discount_bp.value_or(0), pct});
    // The error names the position of the failing item, e.g. "items.2.price" for the third line.
    if (!line)
      throw ApiError::field("items." + std::to_string(position) + ".price",
                            "quote-total-exceeds-maximum");
    net += line->net;
    vat += line->vat;
    // Only the running net total is checked against the maximum, and the check runs after each
    // line is added.
    if (net > om::kMaxAmount) throw ApiError::field("items", "quote-total-exceeds-maximum");
    conn.exec(
        "INSERT INTO quote_items (company_id, version_id, position, name, quantity, unit, price,"
        " vat_rate, discount_bp, margin_bp, unit_price, line_net, line_vat, line_gross)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        company_id, version_id, position++, it.name, it.quantity_milli, it.unit, it.price_e4,
        it.vat_rate, it.discount_bp, it.margin_bp, line->unit_price, line->net, line->vat,
        line->gross);
  }
  // Totals are written after all items, with gross derived as net plus VAT.
  conn.exec("UPDATE quote_versions SET net_total = ?, vat_total = ?, gross_total = ? WHERE id = ?",
            net, vat, net + vat, version_id);
  return version_id;
}

// Copies the current version's fields onto the quote row so that lists can filter and sort without
// joining versions.
void refresh_quote(db::Connection& conn, std::int64_t quote_id) {
  auto st = conn.query(
      "SELECT v.id, v.title, v.status, v.net_total, v.currency, v.validity_date,"
      " v.customer_snapshot FROM quotes q JOIN quote_versions v ON v.id = q.current_version_id"
      " WHERE q.id = ?",
      quote_id);
  // If the quote has no current version, the join finds no row and the quote is left unchanged.
  if (!st.step()) return;
  // The snapshot is parsed without exceptions, so invalid JSON produces a non-object value and the
  // customer part of the search text is skipped.
  const auto snap = json::parse(st.text(6), nullptr, false);
  const auto title = st.text(1);
  // Title, customer and reference number are folded and joined by the 0x1f unit separator, so a
  // search match cannot span two fields.
  std::string search = text::fold_text(title) + "\x1f";
  if (snap.is_object()) search += text::fold_text(customer_display(snap)) + "\x1f";
  {
    auto n = conn.query("SELECT reference_number FROM quotes WHERE id = ?", quote_id);
    if (n.step()) search += text::fold_text(n.text(0));
  }
  conn.exec(
      "UPDATE quotes SET title = ?, status = ?, net_total = ?, currency = ?, validity_date = ?,"
      " search_text = ?, updated_at = ? WHERE id = ?",
      title, st.text(2), st.i64(3), st.text(4), st.opt_text(5), search, db::now(), quote_id);
}

// The version is scoped to the company through the parent quote, and one that does not exist or
// belongs to another company throws not-found.
VersionRef load_version(db::Connection& conn, std::int64_t company_id, std::int64_t version_id) {
  auto st = conn.query(
      "SELECT v.id, v.quote_id, v.version, v.status, v.status_before_decision,"
      " v.converted_to_order_id, q.current_version_id, v.sent_at FROM quote_versions v"
      " JOIN quotes q ON q.id = v.quote_id WHERE v.id = ? AND q.company_id = ?",
      version_id, company_id);
  if (!st.step()) throw ApiError::not_found("quote-version-not-found");
  return {st.i64(0),      st.i64(1),     st.i32(2),     st.text(3),
          st.opt_text(4), st.opt_i64(5), st.opt_i64(6), st.opt_i64(7)};
}

// Only checks that the quote belongs to the company, and throws not-found otherwise.
void check_quote(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id) {
  auto st =
      conn.query("SELECT 1 FROM quotes WHERE id = ? AND company_id = ?", quote_id, company_id);
  if (!st.step()) throw ApiError::not_found("quote-not-found");
}

void set_version_status(db::Connection& conn, const VersionRef& v, const std::string& status) {
  // Setting the same status writes nothing and does not touch updated_at.
  if (status == v.status) return;
  // For accepted or canceled, the status being left is recorded in status_before_decision.
  if (is_decision(status))
    conn.exec(
        "UPDATE quote_versions SET status = ?, status_before_decision = ?, updated_at = ?"
        " WHERE id = ?",
        status, v.status, db::now(), v.id);
  else
    conn.exec("UPDATE quote_versions SET status = ?, updated_at = ? WHERE id = ?", status,
              db::now(), v.id);
  // The quote row shows the current version's status, so it is refreshed after every change.
  refresh_quote(conn, v.quote_id);
}

json version_json(db::Connection& conn, std::int64_t company_id, std::int64_t version_id) {
  auto st = conn.query(
      "SELECT v.id, v.quote_id, v.version, v.status, v.title, v.description, v.additional_notes,"
      " v.law_notes, v.validity_date, v.creation_date, v.due_date, v.currency, v.payment_method,"
      " v.show_logo, v.contact_email, v.customer_snapshot, v.images, v.margin_bp,"
      " v.client_budget, v.client_budget_currency, v.work_request_id, v.work_request_offer_id,"
      " v.net_total, v.vat_total, v.gross_total, v.sent_at, v.converted_to_order_id,"
      " o.order_number, q.reference_number, q.customer_id, v.created_at, q.current_version_id"
      " FROM quote_versions v JOIN quotes q ON q.id = v.quote_id"
      " LEFT JOIN orders o ON o.id = v.converted_to_order_id"
      " WHERE v.id = ? AND q.company_id = ?",
      version_id, company_id);
  if (!st.step()) throw ApiError::not_found("quote-version-not-found");
  const auto currency = st.text(11);
  // A broken snapshot becomes an empty object, and broken images become an empty array, so the
  // response shape stays the same.
  auto snap = json::parse(st.text(15), nullptr, false);
  if (!snap.is_object()) snap = json::object();
  auto images = json::parse(st.text(16), nullptr, false);
  if (!images.is_array()) images = json::array();
  json imgs = json::array();
  // A single stored url is given as the full image, the thumbnail and the preview.
  for (const auto& i : images)
    imgs.push_back({{"url", i["url"]}, {"thumb_url", i["url"]}, {"preview_url", i["url"]}});
  json items = json::array();
  // Line VAT is summed per rate code to form the VAT breakdown.
  std::map<std::string, std::int64_t> vat_by_rate;
  {
    auto it = conn.query(
        "SELECT name, quantity, unit, price, vat_rate, discount_bp, margin_bp, unit_price,"
        " line_net, line_vat, line_gross FROM quote_items WHERE version_id = ? ORDER BY position",
        version_id);
    while (it.step()) {
      items.push_back({{"name", it.text(0)},
                       {"quantity", fixed_json(it.i64(1), 3)},
                       {"unit", text_or_null(it.opt_text(2))},
                       {"price", fixed_json(it.i64(3), 4)},
                       {"vat_rate", it.text(4)},
                       {"discount_percent", fixed_json(it.opt_i64(5), 2)},
                       {"margin_percent", fixed_json(it.opt_i64(6), 2)},
                       {"unit_price", amount_json(it.i64(7))},
                       {"line_net", amount_json(it.i64(8))},
                       {"line_vat", amount_json(it.i64(9))},
                       {"line_gross", amount_json(it.i64(10))}});
      vat_by_rate[it.text(4)] += it.i64(9);
    }
  }
  json vat_lines = json::array();
  // Rates are listed in this fixed order and only when present. Line VAT under any other code is
  // summed but not listed.
  for (const char* code : {"VAT_23", "VAT_8", "VAT_5", "VAT_0"}) {
    auto f = vat_by_rate.find(code);
    if (f == vat_by_rate.end()) continue;
    vat_lines.push_back({{"label", "VAT " + std::to_string(*om::vat_percent(code)) + "%"},
                         {"rate", code},
                         {"amount", amount_json(f->second)}});
  }
  const auto gross = st.i64(24);
  const auto customer_id = st.opt_i64(29);
  // The customer object is the snapshot plus the quote's current customer id under both id and
  // customer_id.
  json customer = snap;
  customer["id"] = id_or_null(customer_id);
  customer["customer_id"] = id_or_null(customer_id);
  // is_current is true only when the quote points at this version. client_budget is parsed from
  // stored text into a JSON double.
  json out = {
      {"id", st.i64(0)},
      {"quote_id", st.i64(1)},
      {"company_quote_id", st.i64(1)},
      {"version", st.i64(2)},
      {"is_current", st.opt_i64(31) == st.i64(0)},
      {"status", st.text(3)},
      {"title", st.text(4)},
      {"description", st.text(5)},
      {"additional_notes", st.text(6)},
      {"law_notes", st.text(7)},
      {"validity_date", text_or_null(st.opt_text(8))},
      {"creation_date", text_or_null(st.opt_text(9))},
      {"due_date", text_or_null(st.opt_text(10))},
      {"currency", currency},
      {"payment_method", text_or_null(st.opt_text(12))},
      {"show_logo", st.is_null(13) ? json(nullptr) : json(st.boolean(13))},
      {"contact_email", text_or_null(st.opt_text(14))},
      {"snapshot_customer", snap},
      {"customer", customer},
      {"customer_id", id_or_null(customer_id)},
      {"images", imgs},
      {"margin_percent", fixed_json(st.opt_i64(17), 2)},
      {"client_budget", st.is_null(18) ? json(nullptr) : json(std::stod(st.text(18)))},
      {"client_budget_currency", text_or_null(st.opt_text(19))},
      {"work_request_id", id_or_null(st.opt_i64(20))},
      {"work_request_offer_id", id_or_null(st.opt_i64(21))},
      {"items", items},
      {"totals",
       {{"net", amount_json(st.i64(22))},
        {"vat", amount_json(st.i64(23))},
        {"gross", amount_json(gross)}}},
      {"vat_lines", vat_lines},
      {"amount_in_words", amount_in_words(gross, currency)},
      {"net_total_price", amount_json(st.i64(22))},
      {"sent_at", st.opt_i64(25) ? json(db::iso_time(*st.opt_i64(25))) : json(nullptr)},
      {"converted_to_order_id", id_or_null(st.opt_i64(26))},
      {"converted_to_order_number", text_or_null(st.opt_text(27))},
      {"reference_number", st.text(28)},
      {"created_at", db::iso_time(st.i64(30))},
  };
  return out;
}

// Builds the full quote with company details, the logo and every version, each version from
// version_json.
json quote_json(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id) {
  auto st = conn.query(
      "SELECT q.reference_number, v.version, q.customer_id, c.email, co.name, co.street,"
      " co.number, co.postal_code, co.city, co.vat_id, q.is_archived, q.title, q.status, q.notes"
      " FROM quotes q LEFT JOIN quote_versions v ON v.id = q.current_version_id"
      " LEFT JOIN customers c ON c.id = q.customer_id JOIN companies co ON co.id = q.company_id"
      " WHERE q.id = ? AND q.company_id = ?",
      quote_id, company_id);
  if (!st.step()) throw ApiError::not_found("quote-not-found");
  // The address is assembled as street and number, then a comma, then postal code and city. Empty
  // parts drop their separators, so street "A", number "5", postal "P" and city "C" give "A 5, P
  // C".
  std::string address = st.text(5);
  if (!st.text(6).empty()) address += " " + st.text(6);
  std::string city_line = st.text(7);
  if (!st.text(8).empty()) city_line += (city_line.empty() ? "" : " ") + st.text(8);
  if (!city_line.empty()) address += (address.empty() ? "" : ", ") + city_line;
  json quote = {
      {"id", quote_id},
      {"reference_number", st.text(0)},
      {"current_version", st.opt_i64(1) ? json(*st.opt_i64(1)) : json(nullptr)},
      {"customer", {{"id", id_or_null(st.opt_i64(2))}, {"email", text_or_null(st.opt_text(3))}}},
      {"customer_id", id_or_null(st.opt_i64(2))},
      {"is_archived", st.boolean(10)},
      {"title", st.text(11)},
      {"status", st.text(12)},
      {"contracts", json::array()},
      {"notes", text_or_null(st.opt_text(13))},
      {"files", quote_files_json(conn, quote_id)},
      {"document_company",
       {{"name", st.text(4)},
        {"address", address},
        {"vat_id", text_or_null(st.opt_text(9))},
        {"phone", nullptr},
        {"email", nullptr},
        {"document_place", nullptr},
        {"city", text_or_null(st.opt_text(8))},
        {"representative_name", nullptr}}},
      {"document_logo", nullptr}};
  {
    // The light logo is preferred and the dark one is the fallback. When neither has a url,
    // document_logo stays null.
    const auto logo = settings::company_logo(conn, company_id);
    auto url = settings::logo_url(logo, "light");
    if (url.empty()) url = settings::logo_url(logo, "dark");
    if (!url.empty())
      quote["document_logo"] = {{"url", url}, {"show_by_default", logo.show_by_default}};
  }
  json versions = json::array();
  std::vector<std::int64_t> ids;
  {
    // The version ids are collected and this statement ends within its own scope before
    // version_json runs its queries for each id, in ascending version order.
    auto v =
        conn.query("SELECT id FROM quote_versions WHERE quote_id = ? ORDER BY version", quote_id);
    while (v.step()) ids.push_back(v.i64(0));
  }
  for (auto id : ids) versions.push_back(version_json(conn, company_id, id));
  quote["quotations"] = versions;
  return quote;
}

namespace {

// Archived quotes only with archived=1; the board's period (by creation day) and expiry switch.
void list_conditions(const http::Request& req, db::Condition& add) {
  // Only "1" or "true" show archived quotes. Any other value, including an absent one, shows only
  // unarchived quotes.
  const auto& archived = req.query_param("archived");
  add.sql +=
      archived == "1" || archived == "true" ? " AND is_archived = 1" : " AND is_archived = 0";
  // date_from and date_to are inclusive bounds compared against the UTC calendar day of
  // created_at.
  for (const auto& [param, op] : {std::pair{"date_from", ">="}, {"date_to", "<="}}) {
    const auto& d = req.query_param(param);
    if (d.empty()) continue;
    // A date that fails validation rejects the whole request with an error naming that parameter.
    if (!orders::is_valid_date(d)) throw ApiError::field(param, "invalid-filter-value");
    add.sql += std::string(" AND date(created_at, 'unixepoch') ") + op + " ?";
    add.values.push_back(db::Value::of(d));
  }
  // Expired quotes are hidden only when the value is exactly "true".
  if (req.query_param("hide_expired") == "true") add.sql += " AND status <> 'expired'";
}

// Loads one page of ids in a single query and returns the rows in the same order as ids.
json list_rows(http::Context& ctx, const std::vector<std::int64_t>& ids) {
  json rows = json::array();
  // An empty page returns before any query, so an empty IN list is never built.
  if (ids.empty()) return rows;
  auto& conn = ctx.db();
  const auto user_currency = settings::company_currency(conn, ctx.company_id());
  const auto target_rate = pricing::per_euro(conn, user_currency);
  std::string marks;
  std::vector<db::Value> values;
  // One placeholder per id is added, and the company id is appended last so that it binds to the
  // final condition.
  for (auto id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  values.push_back(db::Value::of(ctx.company_id()));
  auto st = conn.query_values(
      "SELECT q.id, q.title, q.reference_number, v.version, v.id, v.sent_at,"
      " (SELECT COUNT(*) FROM quote_versions x WHERE x.quote_id = q.id), q.status,"
      " q.customer_id, c.name, c.first_name, c.last_name, c.email, c.is_company, c.phone,"
      " c.phone_code, q.net_total, q.currency, q.validity_date, q.created_at, v.customer_snapshot"
      " FROM quotes q LEFT JOIN quote_versions v ON v.id = q.current_version_id"
      " LEFT JOIN customers c ON c.id = q.customer_id WHERE q.id IN (" +
          marks + ") AND q.company_id = ?",
      values);
  std::map<std::int64_t, json> by_id;
  while (st.step()) {
    // The snapshot is the fallback for customer fields when the quote has no linked customer row.
    auto snap = json::parse(st.text(20), nullptr, false);
    if (!snap.is_object()) snap = json::object();
    // A non-null live customer column wins over the snapshot. A key missing from both gives null.
    auto pick = [&](int col, const char* key) -> json {
      if (auto v = st.opt_text(col)) return *v;
      return snap.contains(key) ? snap[key] : json(nullptr);
    };
    const auto net = st.i64(16);
    const auto currency = st.text(17);
    json converted = nullptr;
    // Both currencies are priced per euro, so the cross rate is target divided by source. For
    // example, a target of 4.3 per euro and a source of 1 per euro give 4.3, so 1000 grosze
    // converts to 43.00. When either rate is missing or the source rate is zero, the conversion is
    // null.
    if (auto from = pricing::per_euro(conn, currency); from && target_rate && !from->is_zero()) {
      const auto rate = money::Decimal::divide(*target_rate, *from, 6);
      const auto amount = money::Decimal::from_units(net, 2) * rate;
      converted = {{"converted_amount", amount.round(2).to_json()},
                   {"target_currency", user_currency},
                   {"exchange_rate", rate.to_json()},
                   {"rate_updated_at", nullptr}};
    }
    // The contract fields are constant placeholders in every row.
    by_id[st.i64(0)] = {
        {"id", st.i64(0)},
        {"title", st.text(1)},
        {"reference_number", st.text(2)},
        {"current_version", id_or_null(st.opt_i64(3))},
        {"current_version_id", id_or_null(st.opt_i64(4))},
        {"current_version_sent_at",
         st.opt_i64(5) ? json(db::iso_time(*st.opt_i64(5))) : json(nullptr)},
        {"version_count", st.i64(6)},
        {"status", st.text(7)},
        {"customer_id", id_or_null(st.opt_i64(8))},
        {"customer_name", pick(9, "name")},
        {"customer_first_name", pick(10, "first_name")},
        {"customer_last_name", pick(11, "last_name")},
        {"customer_email", pick(12, "email")},
        {"customer_is_company",
         st.is_null(13) ? json(snap.value("is_company", false)) : json(st.boolean(13))},
        {"customer_phone", pick(14, "phone")},
        {"customer_phone_code", pick(15, "phone_code")},
        {"net_total_price", amount_json(net)},
        {"net_total_price_converted", converted},
        {"currency", currency},
        {"user_currency", user_currency},
        {"validity_date", text_or_null(st.opt_text(18))},
        {"created_at", db::iso_time(st.i64(19))},
        {"contract_state", "none"},
        {"contract_count", 0},
        {"contract_id", nullptr}};
  }
  // Re-walking ids keeps the runner's sort order, and ids that returned no row for this company
  // are left out.
  for (auto id : ids)
    if (auto it = by_id.find(id); it != by_id.end()) rows.push_back(std::move(it->second));
  return rows;
}

}  // namespace

// A function-local static builds the index once and returns the same instance on every call.
const db::TextIndex& quotes_text_index() {
  static const db::TextIndex index{"quotes_text", "quotes", "search_text"};
  return index;
}

const http::ListDef& quote_list_def() {
  static const db::Table table{"quotes", {}};
  // The lambda runs once on the first call, so every list request shares this definition.
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"created_at", "created_at"}, {"id", "id"}};
    s.default_sort = "created_at";
    s.default_dir = "desc";
    // Status filter values are limited to the known statuses in kStatuses.
    s.filters = {{"status", {"status", http::ListSpec::FilterType::text, kStatuses}}};
    // The board asks for up to 999 quotes at once.
    s.max_limit = 999;
    s.default_limit = 10;
    s.max_search_bytes = 255;
    return http::ListDef{.table = table,
                         .spec = s,
                         .text_index = quotes_text_index(),
                         .conditions = list_conditions,
                         .rows = list_rows};
  }();
  return def;
}

}  // namespace kelvane::quotes
