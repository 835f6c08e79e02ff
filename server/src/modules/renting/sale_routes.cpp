// Machine sales: listing, withdrawal, sale confirmation, relisting and their history.
#include "core/db/search.hpp"
#include "core/http/list_runner.hpp"
#include "core/text/fold.hpp"
#include "core/text/rich_text.hpp"
#include "files.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;

// Limit for sale_description, in UTF-8 characters after trimming.
constexpr std::size_t kDescriptionMax = 5000;
// Limit for sale notes, counted the same way as the description.
constexpr std::size_t kNotesMax = 2000;

// Built once on first use. It names the listings table and its status, listed_at (time) and
// sale_price columns.
const db::Table& listings_table() {
  static const db::Table table{"renting_sale_listings",
                               {{"status"}, {"listed_at", ColumnKind::time}, {"sale_price"}}};
  return table;
}

// Declared ahead so listing_rows can call it.
std::optional<json> listing_json(Context& ctx, std::int64_t equipment_id);

// List ids are listing ids, but listing_json looks up by machine id, so each id is first mapped to
// its equipment. A listing that vanished between paging and this lookup is skipped.
json listing_rows(Context& ctx, const std::vector<std::int64_t>& ids) {
  json rows = json::array();
  for (auto id : ids) {
    auto st = ctx.db().query("SELECT equipment_id FROM renting_sale_listings WHERE id = ?", id);
    if (!st.step()) continue;
    if (auto l = listing_json(ctx, st.i64(0))) rows.push_back(*l);
  }
  return rows;
}

// Built once on first use. The search term is folded the same way as the search_text written at
// listing time, which holds only the folded machine name.
const http::ListDef& listings_def() {
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"}, {"listed_at", "listed_at"}, {"sale_price", "sale_price"}};
    s.default_sort = "listed_at";
    s.default_dir = "desc";
    s.filters = {
        {"status", {"status", http::ListSpec::FilterType::text, {"listed", "sold", "withdrawn"}}}};
    http::ListDef d{listings_table(), s, [](const std::string& search) {
                      return db::Condition{
                          "search_text LIKE ? ESCAPE '\\'",
                          {db::Value::of(db::like_contains(text::fold_text(search)))}};
                    }};
    d.rows = listing_rows;
    return d;
  }();
  return def;
}

// Returns the company's listing for a machine, or nullopt when there is none. Columns 5 and 6 are
// NULL placeholders that keep later positions fixed; sale images and documents come from the
// machine's file groups instead. The thumbnail is the url of the machine's first image, or null
// when there are no images or the first has no url.
std::optional<json> listing_json(Context& ctx, std::int64_t equipment_id) {
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT l.id, l.status, l.sale_price, l.sale_currency, l.sale_description, NULL, "
      "NULL, l.listed_at, l.listed_by, l.sold_price, l.sold_currency, l.sold_at, "
      "l.sold_to_customer_name, l.notes, e.id, e.name, e.status, e.images FROM "
      "renting_sale_listings l JOIN renting_equipment e ON e.id = l.equipment_id WHERE "
      "l.equipment_id = ? AND l.company_id = ?",
      equipment_id, ctx.company_id());
  if (!st.step()) return std::nullopt;
  auto images = files_json(conn, equipment_id, "images");
  auto opt_text = [&](int i) { return st.opt_text(i) ? json(*st.opt_text(i)) : json(nullptr); };
  return json{
      {"id", st.i64(0)},
      {"status", st.text(1)},
      {"sale_price", money_json(st.i64(2))},
      {"sale_currency", st.text(3)},
      {"sale_description", opt_text(4)},
      {"sale_images", files_json(conn, equipment_id, "sale_images")},
      {"sale_documents", files_json(conn, equipment_id, "sale_documents")},
      {"listed_at", db::iso_time(st.i64(7))},
      {"listed_by", user_name_json(conn, st.opt_i64(8))},
      {"sold_price", money_json(st.opt_i64(9))},
      {"sold_currency", opt_text(10)},
      {"sold_at", st.opt_i64(11) ? json(db::iso_time(*st.opt_i64(11))) : json(nullptr)},
      {"sold_to_customer", st.opt_text(12) ? json{{"name", *st.opt_text(12)}} : json(nullptr)},
      {"notes", opt_text(13)},
      {"equipment",
       {{"id", st.i64(14)},
        {"name", st.text(15)},
        {"status", st.text(16)},
        {"image_url", images.empty() ? json(nullptr) : images[0].value("url", json(nullptr))}}},
  };
}

// Appends one sale history row stamped with the acting user and the current time. old_status,
// price, currency and notes may be NULL.
void add_sale_history(Context& ctx, std::int64_t equipment_id, const std::string& action,
                      const std::optional<std::string>& old_status, const std::string& new_status,
                      std::optional<std::int64_t> price, const std::optional<std::string>& currency,
                      const std::optional<std::string>& notes) {
  ctx.db().exec(
      "INSERT INTO renting_sale_history (company_id, equipment_id, action, old_status, "
      "new_status, price, currency, notes, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?)",
      ctx.company_id(), equipment_id, action, old_status, new_status, price, currency, notes,
      ctx.user_id(), db::now());
}

// Reads optional text. Unlike the reservation routes, an over-long value is still returned with
// its error recorded, so callers rely on throw_if_any to stop it. Text that is blank after
// trimming gives nullopt.
std::optional<std::string> read_text(const json& body, const char* key, std::size_t max,
                                     http::FieldErrors& errors, const std::string& code) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  if (!body[key].is_string()) {
    errors.add(key, code + "-must-be-a-string");
    return std::nullopt;
  }
  auto t = text::trim(body[key].get<std::string>());
  if (text::utf8_length(t) > max) errors.add(key, code + "-exceeds-maximum-length");
  if (t.empty()) return std::nullopt;
  return t;
}

// Absent or null gives nullopt. Any other value is upper-cased and must then be exactly three
// letters A–Z. "pln" becomes "PLN", while a number or "PL" records code as the error.
std::optional<std::string> read_currency(const json& body, const char* key,
                                         http::FieldErrors& errors, const std::string& code) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  std::string c = body[key].is_string() ? body[key].get<std::string>() : "";
  for (auto& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (c.size() != 3 || c.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
    errors.add(key, code);
    return std::nullopt;
  }
  return c;
}

// The machine is loaded first, so a missing or foreign machine fails as such before the listing
// lookup.
Response get_sale(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  load_machine(ctx, id);
  auto l = listing_json(ctx, id);
  if (!l) throw ApiError::not_found("sale-listing-not-found");
  return Response::json(*l);
}

// Lists a machine for sale; the price is required and the currency defaults to PLN. File changes
// are collected in changes during the transaction and settled as done only after commit. If any
// step throws, they are settled as failed and the error is rethrown.
Response create_sale(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  std::optional<std::int64_t> price;
  if (!body.contains("sale_price") || body["sale_price"].is_null()) {
    errors.add("sale_price", "sale-price-is-required");
  } else {
    std::string err;
    price = parse_money(body["sale_price"], err);
    if (!price) errors.add("sale_price", "sale-price-" + err);
  }
  const auto currency =
      read_currency(body, "sale_currency", errors, "sale-currency-must-be-3-characters");
  const auto description =
      read_text(body, "sale_description", kDescriptionMax, errors, "sale-description");
  const auto images = read_file_entries(body, "sale_images", errors);
  const auto documents = read_file_entries(body, "sale_documents", errors);
  errors.throw_if_any();
  auto& conn = ctx.db();
  FileChanges changes;
  try {
    db::Transaction tx(conn);
    const auto m = load_machine(ctx, id);
    // A machine already for sale or sold cannot be listed again. Any earlier listing row for the
    // machine is deleted first, so listing_json finds only the new one.
    if (m.status == "for_sale" || m.status == "sold")
      throw ApiError(422, "equipment-already-listed");
    const auto now = db::now();
    conn.exec("DELETE FROM renting_sale_listings WHERE equipment_id = ?", id);
    conn.exec(
        "INSERT INTO renting_sale_listings (company_id, equipment_id, status, sale_price, "
        "sale_currency, sale_description, listed_at, listed_by, search_text, updated_at) VALUES "
        "(?, ?, 'listed', ?, ?, ?, ?, ?, ?, ?)",
        ctx.company_id(), id, *price, currency.value_or("PLN"), description, now, ctx.user_id(),
        text::fold_text(m.name), now);
    // A new listing starts from the files sent with it.
    sync_files(ctx, id, "sale_images", images.value_or(std::vector<FileEntry>{}), "sale_images",
               changes);
    sync_files(ctx, id, "sale_documents", documents.value_or(std::vector<FileEntry>{}),
               "sale_documents", changes);
    // The status held before listing comes back on withdrawal.
    conn.exec(
        "UPDATE renting_equipment SET status_before_sale = status, status = 'for_sale', updated_at "
        "= ? WHERE id = ?",
        now, id);
    // The history records the PLN default when no currency was sent, matching the stored row.
    add_sale_history(ctx, id, "listed", std::nullopt, "listed", price, currency.value_or("PLN"),
                     std::nullopt);
    tx.commit();
  } catch (...) {
    // This runs after tx has gone out of scope, because tx lives inside the try block.
    changes.settle(ctx.app, false);
    throw;
  }
  changes.settle(ctx.app, true);
  return Response::empty(201);
}

// Only an active listing can be withdrawn. The machine gets back the status saved when it was
// listed, or active when none was saved, and the saved value is cleared.
Response withdraw(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  auto l = conn.query("SELECT status FROM renting_sale_listings WHERE equipment_id = ?", id);
  if (!l.step()) throw ApiError::not_found("sale-listing-not-found");
  if (l.text(0) != "listed") throw ApiError(422, "sale-listing-not-active");
  const auto now = db::now();
  conn.exec(
      "UPDATE renting_sale_listings SET status = 'withdrawn', updated_at = ? WHERE equipment_id = "
      "?",
      now, id);
  conn.exec(
      "UPDATE renting_equipment SET status = COALESCE(status_before_sale, 'active'), "
      "status_before_sale = NULL, updated_at = ? WHERE id = ?",
      now, id);
  add_sale_history(ctx, id, "withdrawn", "listed", "withdrawn", std::nullopt, std::nullopt,
                   std::nullopt);
  tx.commit();
  return Response::empty(204);
}

// Confirms a sale. Price and currency default to the listing's asking values when they are not
// sent. The machine becomes sold and not rentable, cancel_open_bookings is called with a note, and
// the history records the final price.
Response mark_sold(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  std::optional<std::int64_t> price;
  if (body.contains("sold_price") && !body["sold_price"].is_null()) {
    std::string err;
    price = parse_money(body["sold_price"], err);
    if (!price) errors.add("sold_price", "sold-price-" + err);
  }
  const auto currency =
      read_currency(body, "sold_currency", errors, "sold-currency-must-be-3-characters");
  const auto notes = read_text(body, "notes", kNotesMax, errors, "notes");
  const auto buyer = read_text(body, "customer_name", 255, errors, "customer-name");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  load_machine(ctx, id);
  auto l = conn.query(
      "SELECT status, sale_price, sale_currency FROM renting_sale_listings WHERE equipment_id = ?",
      id);
  if (!l.step()) throw ApiError::not_found("sale-listing-not-found");
  if (l.text(0) != "listed") throw ApiError(422, "sale-listing-not-active");
  const auto final_price = price.value_or(l.i64(1));
  const auto final_currency = currency.value_or(l.text(2));
  // A machine out with a customer cannot be sold from under the rental.
  auto running = conn.query(
      "SELECT COUNT(*) FROM renting_reservations WHERE equipment_id = ? AND status = "
      "'in_progress'",
      id);
  running.step();
  // Any count above zero refuses the sale. Only in_progress bookings are counted here.
  if (running.i64(0) > 0) throw ApiError(422, "equipment-has-rental-in-progress");
  const auto now = db::now();
  conn.exec(
      "UPDATE renting_sale_listings SET status = 'sold', sold_price = ?, sold_currency = ?, "
      "sold_at = ?, sold_to_customer_name = ?, notes = ?, updated_at = ? WHERE equipment_id = ?",
      final_price, final_currency, now, buyer, notes, now, id);
  conn.exec(
      "UPDATE renting_equipment SET status = 'sold', status_before_sale = NULL, "
      "is_available_for_rent = 0, updated_at = ? WHERE id = ?",
      now, id);
  cancel_open_bookings(ctx, id, "Maszyna sprzedana");
  add_sale_history(ctx, id, "sold", "listed", "sold", final_price, final_currency, notes);
  tx.commit();
  return Response::empty(204);
}

// Puts a withdrawn listing back on sale with its earlier price and currency, resetting listed_at
// and listed_by to now and the acting user. It is refused when the machine itself is already for
// sale or sold.
Response relist(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  auto l = conn.query(
      "SELECT status, sale_price, sale_currency FROM renting_sale_listings WHERE equipment_id = ?",
      id);
  if (!l.step()) throw ApiError::not_found("sale-listing-not-found");
  if (l.text(0) != "withdrawn" || m.status == "sold" || m.status == "for_sale")
    throw ApiError(422, "sale-listing-cannot-be-relisted");
  const auto now = db::now();
  conn.exec(
      "UPDATE renting_sale_listings SET status = 'listed', listed_at = ?, listed_by = ?, "
      "updated_at = ? WHERE equipment_id = ?",
      now, ctx.user_id(), now, id);
  // The current status is saved again, so a later withdrawal restores it.
  conn.exec(
      "UPDATE renting_equipment SET status_before_sale = status, status = 'for_sale', updated_at "
      "= ? WHERE id = ?",
      now, id);
  add_sale_history(ctx, id, "relisted", "withdrawn", "listed", l.i64(1), l.text(2), std::nullopt);
  tx.commit();
  return Response::empty(204);
}

// Returns the sale history of one machine, newest first by id, wrapped as results without paging.
Response history(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  load_machine(ctx, id);
  auto& conn = ctx.db();
  json out = json::array();
  auto st = conn.query(
      "SELECT id, action, old_status, new_status, price, currency, notes, user_id, created_at "
      "FROM renting_sale_history WHERE equipment_id = ? ORDER BY id DESC",
      id);
  while (st.step()) {
    auto opt_text = [&](int i) { return st.opt_text(i) ? json(*st.opt_text(i)) : json(nullptr); };
    out.push_back({{"id", st.i64(0)},
                   {"action", st.text(1)},
                   {"old_status", opt_text(2)},
                   {"new_status", opt_text(3)},
                   {"price", money_json(st.opt_i64(4))},
                   {"currency", opt_text(5)},
                   {"notes", opt_text(6)},
                   {"user", user_name_json(conn, st.opt_i64(7))},
                   {"created_at", db::iso_time(st.i64(8))}});
  }
  return Response::json({{"results", out}});
}

}  // namespace

// Sort indexes are created first. Reads need view, listing needs create, and withdraw, sold and
// relist need edit. DELETE on the sale route withdraws the listing and does not remove its row.
void install_sale_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/renting/equipment";
  http::ensure_sort_indexes(app.db.conn(), listings_def());
  r.get(base + "/for-sale", company("renting", "view"),
        [](Context& ctx) { return http::run_list(ctx, listings_def()); });
  r.get(base + "/{id}/sale", company("renting", "view"), get_sale);
  r.post(base + "/{id}/sale", company("renting", "create"), create_sale);
  r.del(base + "/{id}/sale", company("renting", "edit"), withdraw);
  r.patch(base + "/{id}/sale/sold", company("renting", "edit"), mark_sold);
  r.post(base + "/{id}/sale/relist", company("renting", "edit"), relist);
  r.get(base + "/{id}/sale/history", company("renting", "view"), history);
}

}  // namespace kelvane::renting
