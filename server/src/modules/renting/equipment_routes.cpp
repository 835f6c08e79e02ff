// Machines: lists, the record, its rental offer and weekly schedule.
#include <map>
#include <set>
#include "categories.hpp"
#include "core/db/search.hpp"
#include "core/files/stored_files.hpp"
#include "files.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/list_runner.hpp"
#include "core/text/fold.hpp"
#include "core/text/rich_text.hpp"
#include "local_time.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

using db::ColumnKind;
using http::ApiError;
using http::Context;
using http::Response;

// This limit is counted in UTF-8 characters (utf8_length), not bytes.
constexpr std::size_t kNameMax = 255;
// A description is checked twice: by rich-text length after sanitizing, and by the raw byte size
// as sent.
constexpr std::size_t kDescriptionMaxChars = 10000;
constexpr std::size_t kDescriptionMaxBytes = 100000;
constexpr std::int64_t kMaxQuantity = 10000;
// That is 8784 hours, one leap year, the upper limit for min_rental_hours.
constexpr std::int64_t kMaxHours = 24 * 366;

// A function-local static shared by both list definitions and by update and remove. The last two
// pass the company id along with the row id.
const db::Table& equipment_table() {
  static const db::Table table{"renting_equipment",
                               {{"name"}, {"status"}, {"quantity_available", ColumnKind::integer}}};
  return table;
}

// The query is folded the same way search_text is folded on write (search_text_of). This lets case
// and other folded differences still match. The ESCAPE clause makes backslash-escaped characters
// produced by like_contains match literally.
db::Condition search_condition(const std::string& search) {
  return {"search_text LIKE ? ESCAPE '\\'",
          {db::Value::of(db::like_contains(text::fold_text(search)))}};
}

// This is true when a scheduled or in-progress internal usage covers the current second of the
// database clock. The range is half-open: starts_at is included, ends_at is not.
const char* kInUseNow =
    "EXISTS (SELECT 1 FROM renting_internal_usages u WHERE u.equipment_id = renting_equipment.id "
    "AND u.status IN ('scheduled', 'in_progress') AND u.starts_at <= CAST(strftime('%s', 'now') AS "
    "INTEGER) AND u.ends_at > CAST(strftime('%s', 'now') AS INTEGER))";

// Request sort names map to SQL expressions. Sorting by name ignores case, and the default is name
// ascending.
http::ListSpec machine_spec() {
  http::ListSpec s;
  s.sort_columns = {{"id", "id"},
                    {"name", "name COLLATE NOCASE"},
                    {"status", "status"},
                    {"quantity_available", "quantity_available"},
                    {"created_at", "created_at"}};
  s.default_sort = "name";
  s.default_dir = "asc";
  return s;
}

// Machine records depend on the clock (in use now, upcoming bookings): a condition holding
// the current second keeps the runner from answering an older page.
void clock_condition(db::Condition& add) {
  // The predicate holds for any timestamp after the epoch. Only the bound value changes, once per
  // second.
  add.sql += " AND ? > 0";
  add.values.push_back(db::Value::of(db::now()));
}

void category_condition(const http::Request& req, db::Condition& add) {
  const auto& category = req.query_param("category_id");
  if (category.empty()) return;
  // Only digits are accepted, at most 18 of them. That keeps stoll below the int64 limit and
  // rejects signs. An empty value was skipped above.
  if (category.size() > 18 || category.find_first_not_of("0123456789") != std::string::npos)
    throw ApiError(422, "invalid-list-query", {{"category_id", {"invalid-filter-value"}}});
  add.sql +=
      " AND EXISTS (SELECT 1 FROM renting_equipment_categories ec WHERE ec.equipment_id = "
      "renting_equipment.id AND ec.category_id = ?)";
  add.values.push_back(db::Value::of(static_cast<std::int64_t>(std::stoll(category))));
}

// Rows are built one machine_json call per id, in the runner's order. The list rows therefore have
// the same shape as the single-record GET.
json machine_rows(Context& ctx, const std::vector<std::int64_t>& ids) {
  json rows = json::array();
  for (auto id : ids) rows.push_back(machine_json(ctx, id));
  return rows;
}

// This is built once on first use. The status filter accepts only the five listed values.
// hide_sold and is_currently_in_internal_use are SQL expressions used as boolean filters.
const http::ListDef& dashboard_def() {
  static const http::ListDef def = [] {
    auto s = machine_spec();
    s.filters = {
        {"status",
         {"status",
          http::ListSpec::FilterType::text,
          {"active", "inactive", "maintenance", "for_sale", "sold"}}},
        {"hide_sold", {"(status <> 'sold')", http::ListSpec::FilterType::boolean, {}}},
        {"is_available_for_rent",
         {"is_available_for_rent", http::ListSpec::FilterType::boolean, {}}},
        {"is_currently_in_internal_use", {kInUseNow, http::ListSpec::FilterType::boolean, {}}},
    };
    http::ListDef d{equipment_table(), s, search_condition};
    // This runs on each request, adding the category filter and then the per-second clock
    // condition.
    d.conditions = [](const http::Request& req, db::Condition& add) {
      category_condition(req, add);
      clock_condition(add);
    };
    d.rows = machine_rows;
    return d;
  }();
  return def;
}

// The offers lists: only machines offered for rent unless `is_available_for_rent=all`,
// and the rental activity filter.
void offers_conditions(const http::Request& req, db::Condition& add) {
  // Any value other than "all", including none, limits the list to offered machines.
  if (req.query_param("is_available_for_rent") != "all")
    add.sql += " AND is_available_for_rent = 1";
  const auto& activity = req.query_param("rental_activity");
  // "active" means a reservation is in progress. "upcoming" means a pending or confirmed
  // reservation starting after now. Any other non-empty value is a 422 error.
  if (activity == "active") {
    add.sql +=
        " AND EXISTS (SELECT 1 FROM renting_reservations r WHERE r.equipment_id = "
        "renting_equipment.id AND r.status = 'in_progress')";
  } else if (activity == "upcoming") {
    add.sql +=
        " AND EXISTS (SELECT 1 FROM renting_reservations r WHERE r.equipment_id = "
        "renting_equipment.id AND r.status IN ('pending', 'confirmed') AND r.rental_start > ?)";
    add.values.push_back(db::Value::of(db::now()));
  } else if (!activity.empty()) {
    throw ApiError(422, "invalid-list-query", {{"rental_activity", {"invalid-filter-value"}}});
  }
  category_condition(req, add);
  clock_condition(add);
}

// This list uses the same table and sorting as the dashboard, with the offer conditions and one
// manual-confirmation filter.
const http::ListDef& my_machines_def() {
  static const http::ListDef def = [] {
    auto s = machine_spec();
    s.filters = {{"requires_manual_confirmation",
                  {"requires_manual_confirmation", http::ListSpec::FilterType::boolean, {}}}};
    http::ListDef d{equipment_table(), s, search_condition};
    d.conditions = offers_conditions;
    d.rows = machine_rows;
    return d;
  }();
  return def;
}

// An absent or null key gives nullopt with no error. Integers are taken as they are. Floats are
// accepted only when whole: 3.0 gives 3, while 3.5 is an error. Strings must be 1 to 9 ASCII
// digits: "12" gives 12, while "-1" or "1e3" is an error. The error code is code_prefix +
// "-must-be-an-integer".
std::optional<std::int64_t> read_int(const json& body, const std::string& key,
                                     http::FieldErrors& errors, const std::string& code_prefix) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  const auto& v = body[key];
  std::optional<std::int64_t> n;
  if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) n = static_cast<std::int64_t>(d);
  } else if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (!s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos)
      n = std::stoll(s);
  }
  if (!n) errors.add(key, code_prefix + "-must-be-an-integer");
  return n;
}

// An empty member means the field was not sent or was invalid. Only present members are written by
// add, update and save_related.
struct BasicFields {
  std::optional<std::string> name;
  std::optional<std::int64_t> quantity;
  std::optional<std::vector<FileEntry>> images, documents;
  std::optional<std::vector<std::int64_t>> categories;
};

// Creating requires a name. On either path a null or blank name fails as "name-is-required". The
// name is trimmed before its length is checked. Quantity must be 0 to kMaxQuantity. File lists and
// category ids come from their own readers.
BasicFields read_basic(const json& body, http::FieldErrors& errors, bool creating) {
  BasicFields f;
  http::FieldReader r(body, "");
  if (body.contains("name")) {
    if (!body["name"].is_string() && !body["name"].is_null()) {
      errors.add("name", "name-must-be-a-string");
    } else {
      const auto name =
          body["name"].is_string() ? text::trim(body["name"].get<std::string>()) : std::string();
      if (name.empty())
        errors.add("name", "name-is-required");
      else if (text::utf8_length(name) > kNameMax)
        errors.add("name", "name-exceeds-maximum-length");
      else
        f.name = name;
    }
  } else if (creating) {
    errors.add("name", "name-is-required");
  }
  f.quantity = read_int(body, "quantity_available", errors, "quantity-available");
  if (f.quantity && *f.quantity < 0)
    errors.add("quantity_available", "quantity-available-must-be-non-negative");
  if (f.quantity && *f.quantity > kMaxQuantity)
    errors.add("quantity_available", "quantity-available-exceeds-maximum-value");
  f.images = read_file_entries(body, "images", errors);
  f.documents = read_file_entries(body, "documents", errors);
  f.categories = read_category_ids(body, errors);
  return f;
}

// This folding must stay identical to the one in search_condition, or stored and queried text will
// stop matching.
std::string search_text_of(const std::string& name) {
  return text::fold_text(name);
}

// Files and categories of a write, inside its transaction.
void save_related(Context& ctx, std::int64_t id, const BasicFields& f, FileChanges& changes) {
  if (f.images) sync_files(ctx, id, "images", *f.images, "images", changes);
  if (f.documents) sync_files(ctx, id, "documents", *f.documents, "documents", changes);
  if (f.categories) set_categories(ctx, id, *f.categories);
}

// Runs a write that touches files: on failure the new files go, on success the replaced ones.
template <typename Write>
auto with_files(Context& ctx, Write&& write) {
  // settle(true) runs only after write has returned, which in every caller comes after tx.commit.
  // Any exception settles with false and is rethrown. The write's result is passed through, so it
  // must return a value.
  FileChanges changes;
  try {
    auto result = write(changes);
    changes.settle(ctx.app, true);
    return result;
  } catch (...) {
    changes.settle(ctx.app, false);
    throw;
  }
}

// All validation happens before any database work. The name is present here because creating makes
// it required and throw_if_any passed. Quantity defaults to 1. The response is 201 with the new
// id.
Response add(Context& ctx) {
  const auto body = ctx.body();
  http::FieldErrors errors;
  auto f = read_basic(body, errors, true);
  errors.throw_if_any();
  auto& conn = ctx.db();
  const auto id = with_files(ctx, [&](FileChanges& changes) {
    db::Transaction tx(conn);
    const auto now = db::now();
    conn.exec(
        "INSERT INTO renting_equipment (company_id, name, quantity_available, owner_id, "
        "search_text, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        ctx.company_id(), *f.name, f.quantity.value_or(1), ctx.user_id(), search_text_of(*f.name),
        now, now);
    const auto id = conn.last_insert_id();
    save_related(ctx, id, f, changes);
    tx.commit();
    return id;
  });
  return Response::json({{"id", id}}, 201);
}

void refuse_if_sold(const Machine& m) {
  if (m.status == "sold") throw ApiError(422, "equipment-is-sold");
}

// This is a partial update: each column is written only when its key was sent. Body checks run
// first. Checks that need the stored machine run inside the transaction, and all errors are
// reported together.
Response update(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  auto f = read_basic(body, errors, false);
  http::FieldReader r(body, "");
  std::optional<std::string> description;
  const bool has_description = body.contains("description");
  if (has_description && !body["description"].is_null()) {
    if (!body["description"].is_string()) {
      errors.add("description", "description-must-be-a-string");
    } else {
      const auto raw = body["description"].get<std::string>();
      // The description is sanitized before it is measured. An empty value after sanitizing leaves
      // description unset, so a blank or null description is stored as NULL.
      const auto clean = text::sanitize_rich_text(raw);
      if (raw.size() > kDescriptionMaxBytes || text::rich_text_length(clean) > kDescriptionMaxChars)
        errors.add("description", "description-exceeds-maximum-length");
      else if (text::rich_text_length(clean) > 0)
        description = clean;
    }
  }
  std::optional<std::string> status;
  if (body.contains("status")) {
    const auto& v = body["status"];
    // Only "active", "inactive" or "maintenance" can be set here. "for_sale" and "sold" cannot
    // come through this route.
    if (!v.is_string() || (v != "active" && v != "inactive" && v != "maintenance"))
      errors.add("status", "invalid-status-value");
    else
      status = v.get<std::string>();
  }
  // parse_money supplies the error suffix, which is added after the field's prefix, such as
  // "price-per-hour-".
  auto money_field = [&](const char* key,
                         const std::string& prefix) -> std::optional<std::int64_t> {
    if (!body.contains(key) || body[key].is_null()) return std::nullopt;
    std::string err;
    auto v = parse_money(body[key], err);
    if (!v) errors.add(key, prefix + "-" + err);
    return v;
  };
  const auto per_hour = money_field("price_per_hour", "price-per-hour");
  const auto per_day = money_field("price_per_day", "price-per-day");
  const auto deposit = money_field("deposit_amount", "deposit-amount");
  std::optional<std::string> currency;
  if (body.contains("price_currency") && !body["price_currency"].is_null()) {
    const auto& v = body["price_currency"];
    std::string c = v.is_string() ? v.get<std::string>() : "";
    // The code is uppercased before checking, so "pln" becomes "PLN". A value that is not a string
    // becomes "" and fails.
    for (auto& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c.size() != 3 || c.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      errors.add("price_currency", "price-currency-must-be-3-characters");
    else
      currency = c;
  }
  // Accepts a JSON boolean or the integers 0 and 1. Strings such as "true" are an error.
  auto flag = [&](const char* key, const char* code) -> std::optional<bool> {
    if (!body.contains(key) || body[key].is_null()) return std::nullopt;
    const auto& v = body[key];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer() && (v == 0 || v == 1)) return v == 1;
    errors.add(key, code);
    return std::nullopt;
  };
  const auto for_rent = flag("is_available_for_rent", "is-available-for-rent-must-be-boolean");
  const auto manual =
      flag("requires_manual_confirmation", "requires-manual-confirmation-must-be-boolean");
  const auto min_hours = read_int(body, "min_rental_hours", errors, "min-rental-hours");
  if (min_hours && *min_hours < 1)
    errors.add("min_rental_hours", "min-rental-hours-must-be-at-least-one");
  if (min_hours && *min_hours > kMaxHours)
    errors.add("min_rental_hours", "min-rental-hours-exceeds-maximum-value");
  const auto max_days = read_int(body, "max_rental_days", errors, "max-rental-days");
  if (max_days && *max_days < 1)
    errors.add("max_rental_days", "max-rental-days-must-be-at-least-one");
  if (max_days && *max_days > 366)
    errors.add("max_rental_days", "max-rental-days-exceeds-maximum-value");

  auto& conn = ctx.db();
  with_files(ctx, [&](FileChanges& changes) {
    db::Transaction tx(conn);
    const auto m = load_machine(ctx, id);
    refuse_if_sold(m);
    // A machine that is for sale cannot change status or be offered for rent.
    if (status && m.status == "for_sale") errors.add("status", "equipment-is-for-sale");
    const bool rent_after = for_rent.value_or(m.for_rent);
    if (for_rent && *for_rent && m.status == "for_sale")
      errors.add("is_available_for_rent", "equipment-is-for-sale");
    // If the machine will be offered after this write, its hourly price must be positive, taken
    // from the body if sent or else from the stored value. For example, stored price 0 plus
    // is_available_for_rent true gives "price-per-hour-must-be-greater-than-zero". Sending the
    // price as null gives "is-required".
    if (rent_after && !errors.has("price_per_hour")) {
      const bool sent = body.contains("price_per_hour");
      const auto hourly = sent ? per_hour : std::optional<std::int64_t>(m.price_per_hour);
      if (sent && body["price_per_hour"].is_null())
        errors.add("price_per_hour", "price-per-hour-is-required-for-rental-offer");
      else if (!hourly || *hourly == 0)
        errors.add("price_per_hour", hourly ? "price-per-hour-must-be-greater-than-zero"
                                            : "price-per-hour-is-required-for-rental-offer");
    }
    // Throwing here leaves the lambda without a commit, so with_files also discards any new files.
    errors.throw_if_any();

    // updated_at is always written, even if nothing else is.
    db::Values values = {{"updated_at", db::Value::of(db::now())}};
    if (f.name) {
      values.emplace_back("name", db::Value::of(*f.name));
      values.emplace_back("search_text", db::Value::of(search_text_of(*f.name)));
    }
    if (f.quantity) values.emplace_back("quantity_available", db::Value::of(*f.quantity));
    // has_description with an empty description writes NULL, which clears the stored text.
    if (has_description) values.emplace_back("description", db::Value::of(description));
    if (status) values.emplace_back("status", db::Value::of(*status));
    // A null price is also written when the key is sent. It only reaches here when the machine
    // will not be offered.
    if (body.contains("price_per_hour"))
      values.emplace_back("price_per_hour", db::Value::of(per_hour));
    // A daily price or deposit of 0 means none.
    auto none_if_zero = [](std::optional<std::int64_t> v) {
      return v && *v == 0 ? std::nullopt : v;
    };
    if (body.contains("price_per_day"))
      values.emplace_back("price_per_day", db::Value::of(none_if_zero(per_day)));
    if (body.contains("deposit_amount"))
      values.emplace_back("deposit_amount", db::Value::of(none_if_zero(deposit)));
    if (currency) values.emplace_back("price_currency", db::Value::of(*currency));
    if (for_rent) values.emplace_back("is_available_for_rent", db::Value::of(*for_rent ? 1 : 0));
    if (manual) values.emplace_back("requires_manual_confirmation", db::Value::of(*manual ? 1 : 0));
    if (body.contains("min_rental_hours"))
      values.emplace_back("min_rental_hours", db::Value::of(min_hours));
    if (body.contains("max_rental_days"))
      values.emplace_back("max_rental_days", db::Value::of(max_days));
    // The update is scoped to the caller's company.
    equipment_table().update(conn, ctx.company_id(), id, values);
    save_related(ctx, id, f, changes);
    tx.commit();
    // The returned value is unused; with_files needs one.
    return 0;
  });
  return Response::empty(204);
}

// A machine that is sold or for sale, or one with a reservation in progress, cannot be deleted.
// Its stored files are listed before the row goes. They are removed from disk only after the
// commit, so a rollback leaves them in place.
Response remove(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  if (m.status == "sold" || m.status == "for_sale")
    throw ApiError(422, "equipment-cannot-be-deleted");
  auto open = conn.query(
      "SELECT COUNT(*) FROM renting_reservations WHERE equipment_id = ? AND status = "
      "'in_progress'",
      id);
  open.step();
  if (open.i64(0) > 0) throw ApiError(422, "equipment-has-rental-in-progress");
  const auto stored = stored_files_of(conn, id);
  // Its labels stop resolving with it.
  conn.exec(
      "UPDATE labels SET status = 'revoked', updated_at = ? WHERE company_id = ? AND "
      "labelable_type = 'renting_equipment' AND labelable_id = ? AND status = 'active'",
      db::now(), ctx.company_id(), id);
  equipment_table().remove(conn, ctx.company_id(), id);
  tx.commit();
  files::remove_stored(files_dir(ctx.app), stored);
  return Response::empty(204);
}

Response duplicate(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  auto& conn = ctx.db();
  const auto copy = with_files(ctx, [&](FileChanges& changes) {
    db::Transaction tx(conn);
    const auto m = load_machine(ctx, id);
    const auto now = db::now();
    // For example, "Młot" becomes "Młot (kopia)". If the suffix would pass kNameMax characters,
    // the copy keeps the plain name.
    const std::string name =
        text::utf8_length(m.name + " (kopia)") <= kNameMax ? m.name + " (kopia)" : m.name;
    // The copy belongs to the current user. A for-sale or sold source becomes an active copy that
    // is not offered for rent.
    conn.exec(
        "INSERT INTO renting_equipment (company_id, name, description, category_name, "
        "category_color, quantity_available, status, images, documents, is_available_for_rent, "
        "price_per_hour, price_per_day, price_currency, deposit_amount, min_rental_hours, "
        "max_rental_days, requires_manual_confirmation, owner_id, search_text, created_at, "
        "updated_at) SELECT company_id, ?, description, category_name, category_color, "
        "quantity_available, CASE WHEN status IN ('for_sale', 'sold') THEN 'active' ELSE status "
        "END, "
        "images, documents, CASE WHEN status IN ('for_sale', 'sold') THEN 0 ELSE "
        "is_available_for_rent END, price_per_hour, price_per_day, price_currency, deposit_amount, "
        "min_rental_hours, max_rental_days, requires_manual_confirmation, ?, ?, ?, ? FROM "
        "renting_equipment WHERE id = ?",
        name, ctx.user_id(), search_text_of(name), now, now, id);
    const auto copy = conn.last_insert_id();
    // The weekly slots and category links are copied as they are, within the same transaction.
    conn.exec(
        "INSERT INTO renting_slots (company_id, equipment_id, day_of_week, start_time, end_time, "
        "is_active) SELECT company_id, ?, day_of_week, start_time, end_time, is_active FROM "
        "renting_slots WHERE equipment_id = ?",
        copy, id);
    conn.exec(
        "INSERT INTO renting_equipment_categories (equipment_id, category_id) SELECT ?, "
        "category_id FROM renting_equipment_categories WHERE equipment_id = ?",
        copy, id);
    // File records go through changes, so copies made here are dropped if the write fails.
    copy_files(ctx, id, copy, changes);
    tx.commit();
    return copy;
  });
  return Response::json({{"id", copy}}, 201);
}

// Flips the offer flag and returns the new value. Turning the offer on needs a positive hourly
// price. Turning it off is always allowed, except for machines that are for sale or sold.
Response toggle_rental(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  if (m.status == "for_sale" || m.status == "sold") throw ApiError(422, "equipment-is-for-sale");
  if (!m.for_rent && m.price_per_hour <= 0)
    throw ApiError(422, "price-per-hour-is-required-for-rental-offer");
  conn.exec("UPDATE renting_equipment SET is_available_for_rent = ?, updated_at = ? WHERE id = ?",
            m.for_rent ? 0 : 1, db::now(), id);
  tx.commit();
  return Response::json({{"is_available_for_rent", !m.for_rent}});
}

// All seven days: the stored ones as stored, the others inactive with the default
// hours, so a day the owner closed stays closed on the next edit.
Response get_slots(Context& ctx) {
  // load_machine is called only for its check; a missing machine stops here.
  const auto id = ctx.id_param("id", "equipment-not-found");
  load_machine(ctx, id);
  json slots = json::array();
  auto st = ctx.db().query(
      "SELECT day_of_week, start_time, end_time, is_active FROM renting_slots WHERE "
      "equipment_id = ? ORDER BY day_of_week",
      id);
  std::map<int, json> by_day;
  while (st.step()) {
    by_day[st.i32(0)] = {{"day_of_week", st.i32(0)},
                         {"start_time", st.text(1)},
                         {"end_time", st.text(2)},
                         {"is_active", st.boolean(3)}};
  }
  // A machine with no stored slots returns an empty array, not seven default days. For example,
  // the demo machines have days 1 to 6 stored, so day 0 is returned inactive from 08:00 to 18:00.
  if (!by_day.empty()) {
    for (int d = 0; d < 7; ++d) {
      if (by_day.contains(d))
        slots.push_back(by_day[d]);
      else
        slots.push_back({{"day_of_week", d},
                         {"start_time", "08:00"},
                         {"end_time", "18:00"},
                         {"is_active", false}});
    }
  }
  return Response::json({{"slots", slots}});
}

// Takes 1 to 7 entries, each with a distinct day from 0 to 6 and HH:MM times where the end comes
// after the start. It replaces all stored slots, so a day that is not sent is deleted, and every
// saved day is active. A repeated day is reported as "slot-day-must-be-an-integer".
Response save_slots(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto body = ctx.body();
  http::FieldErrors errors;
  struct Slot {
    int day, start, end;
  };
  std::vector<Slot> slots;
  if (!body.contains("slots") || !body["slots"].is_array() || body["slots"].empty() ||
      body["slots"].size() > 7) {
    errors.add("slots", "slots-are-required");
  } else {
    std::set<int> seen;
    for (std::size_t i = 0; i < body["slots"].size(); ++i) {
      const auto& s = body["slots"][i];
      const std::string key = "slots." + std::to_string(i);
      if (!s.is_object() || !s.contains("day_of_week") || s["day_of_week"].is_null()) {
        errors.add(key + ".day_of_week", "slot-day-is-required");
        continue;
      }
      const auto& dv = s["day_of_week"];
      if (!dv.is_number_integer() || dv.get<int>() < 0 || dv.get<int>() > 6 ||
          seen.contains(dv.get<int>())) {
        errors.add(key + ".day_of_week", "slot-day-must-be-an-integer");
        continue;
      }
      seen.insert(dv.get<int>());
      std::optional<int> start, end;
      if (!s.contains("start_time") || !s["start_time"].is_string())
        errors.add(key + ".start_time", "slot-start-time-is-required");
      else if (!(start = parse_hhmm(s["start_time"].get<std::string>())))
        errors.add(key + ".start_time", "slot-start-time-has-invalid-format");
      if (!s.contains("end_time") || !s["end_time"].is_string())
        errors.add(key + ".end_time", "slot-end-time-is-required");
      else if (!(end = parse_hhmm(s["end_time"].get<std::string>())))
        errors.add(key + ".end_time", "slot-end-time-has-invalid-format");
      if (start && end && *end <= *start)
        errors.add(key + ".end_time", "slot-end-time-must-be-after-start-time");
      // Only entries where both times parsed are kept. Any error is thrown before anything is
      // written.
      if (start && end) slots.push_back({dv.get<int>(), *start, *end});
    }
  }
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto m = load_machine(ctx, id);
  refuse_if_sold(m);
  // The delete and the inserts share one transaction, so a failure keeps the old schedule.
  conn.exec("DELETE FROM renting_slots WHERE equipment_id = ?", id);
  for (const auto& s : slots) {
    conn.exec(
        "INSERT INTO renting_slots (company_id, equipment_id, day_of_week, start_time, end_time, "
        "is_active) VALUES (?, ?, ?, ?, ?, 1)",
        ctx.company_id(), id, s.day, format_hhmm(s.start), format_hhmm(s.end));
  }
  tx.commit();
  return Response::empty(204);
}

}  // namespace

// Sort indexes for both list definitions are ensured once at install time. Each route requires the
// "renting" company permission named with it.
void install_equipment_routes(App& app) {
  http::ensure_sort_indexes(app.db.conn(), dashboard_def());
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/renting/equipment";
  http::ensure_sort_indexes(app.db.conn(), my_machines_def());
  r.get(base + "/dashboard", company("renting", "view"),
        [](Context& ctx) { return http::run_list(ctx, dashboard_def()); });
  r.get(base + "/my-machines", company("renting", "view"),
        [](Context& ctx) { return http::run_list(ctx, my_machines_def()); });
  r.get(base + "/{id}", company("renting", "view"), [](Context& ctx) {
    return Response::json(machine_json(ctx, ctx.id_param("id", "equipment-not-found")));
  });
  r.post(base + "/add", company("renting", "create"), add);
  r.put(base + "/{id}/update", company("renting", "edit"), update);
  r.del(base + "/{id}/delete", company("renting", "delete"), remove);
  r.post(base + "/{id}/duplicate", company("renting", "create"), duplicate);
  r.patch(base + "/{id}/toggle-rental", company("renting", "edit"), toggle_rental);
  r.get(base + "/{id}/availability-slots", company("renting", "view"), get_slots);
  r.post(base + "/{id}/availability-slots/bulk", company("renting", "edit"), save_slots);
}

}  // namespace kelvane::renting
