// Routes of labels: create, edit, generate, revoke and restore, resolve a scanned code,
// and the printable files. Company-scoped by the router; every query filters by company.
#include <filesystem>
#include <regex>
#include <set>

#include "core/http/dispatch.hpp"
#include "core/text/fold.hpp"
#include "labels.hpp"

namespace kelvane::labels {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Only these types may be labelled; item_assignment has a display name and a list filter but
// cannot be created. find_labelable returns nothing for maintenance_asset and consumable_part, so
// creating labels for them currently ends in the not-found field error.
const std::set<std::string> kCreatableTypes = {"inventory_item", "maintenance_asset",
                                               "renting_equipment", "consumable_part", "order"};
const std::map<std::string, std::string> kTypeLabels = {
    {"inventory_item", "Przedmiot magazynowy"},
    {"maintenance_asset", "Zasób serwisowy"},
    {"renting_equipment", "Sprzęt do wypożyczenia"},
    {"consumable_part", "Część eksploatacyjna"},
    {"order", "Zlecenie produkcyjne"},
    {"item_assignment", "Jednostka materiału"}};

// Labels whose expiry passed read as expired from then on.
void expire_due(db::Connection& conn, std::int64_t company_id) {
  // Expiry is applied lazily: list, statistics and scan call this first, so the status they read
  // and count matches the clock. Only active labels move to expired; revoked ones keep their
  // status.
  conn.exec(
      "UPDATE labels SET status = 'expired', updated_at = ? WHERE company_id = ? AND status = "
      "'active' AND expires_at IS NOT NULL AND expires_at <= ?",
      db::now(), company_id, db::now());
}

// Gives "First Last", or just the first name when the last name is empty. Returns an empty string
// for a null id or a user row that no longer exists.
std::string user_name(db::Connection& conn, std::optional<std::int64_t> id) {
  if (!id) return "";
  auto st = conn.query("SELECT first_name, last_name FROM users WHERE id = ?", *id);
  if (!st.step()) return "";
  return st.text(0) + (st.text(1).empty() ? "" : " " + st.text(1));
}

// A NULL column stays JSON null rather than being read as time 0.
json time_or_null(const db::Stmt& st, int col) {
  return st.is_null(col) ? json(nullptr) : json(db::iso_time(st.i64(col)));
}

// Throws 404 when the label is not in the caller's company. Callers use it both as an ownership
// check before an UPDATE that filters only by id, and to load the response.
json find_label(Context& ctx, std::int64_t id, bool history = true) {
  auto l = label_json(ctx.app, ctx.db(), ctx.company_id(), id, history);
  if (l.is_null()) throw ApiError::not_found("label-not-found");
  return l;
}

std::int64_t label_param(Context& ctx) {
  return ctx.id_param("labelId", "label-not-found");
}

// Enforces one active label per object. Every other active label of the same type and object
// becomes revoked, while `keep` (the just-inserted or just-restored label) is left alone. Expired
// and already revoked labels are not touched.
void revoke_other_active(db::Connection& conn, std::int64_t company, const std::string& type,
                         std::int64_t object, std::int64_t keep) {
  conn.exec(
      "UPDATE labels SET status = 'revoked', updated_at = ? WHERE company_id = ? AND "
      "labelable_type = ? AND labelable_id = ? AND status = 'active' AND id <> ?",
      db::now(), company, type, object, keep);
}

// The has_* flags tell an absent key (leave the column alone) apart from a key that is null or
// empty (clear the column). Update relies on this difference.
struct LabelFields {
  std::optional<std::string> title, description;
  std::optional<std::int64_t> expires_at;
  bool has_title = false, has_description = false, has_expiry = false;
};

// "2026-12-31" means the end of that day (UTC); a full ISO time is taken as it is.
std::optional<std::int64_t> parse_expiry(const std::string& s) {
  std::tm tm{};
  // The defaults 23:59:59 are what make a date-only string mean the end of that day.
  int y, mo, d, h = 23, mi = 59, sec = 59;
  // At least year, month and day must be read. For "2026-12-31", sscanf fills three fields and the
  // time keeps its defaults. Anything after the seconds, such as a zone suffix, is not read, and
  // the time is always taken as UTC.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) < 3)
    return std::nullopt;
  // Rejects partly written times such as "2026-12-31T10" (13 characters), which would otherwise be
  // read as 10:59:59. "2026-12-31T10:30" has 16 characters and is accepted with 59 seconds.
  if (s.size() > 10 && s.size() < 16) return std::nullopt;
  // A seconds value of 60 is allowed; timegm rolls it into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // timegm treats the fields as UTC and normalises overflow, so 2026-02-31 becomes 3 March.
  // Converting back and comparing the day catches that case.
  const auto t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_mday != d) return std::nullopt;  // 31 February
  return t;
}

// Title allows up to 255 characters and description up to 2000. Characters are counted as UTF-8
// code points, and an empty string is treated like null, which clears the field.
LabelFields read_fields(const json& body, http::FieldErrors& e) {
  LabelFields f;
  for (auto [key, max] :
       {std::pair<const char*, std::size_t>{"title", 255}, {"description", 2000}}) {
    if (!body.contains(key)) continue;
    const auto& v = body.at(key);
    std::optional<std::string> out;
    if (v.is_string() && !v.get<std::string>().empty()) {
      // More than four bytes per allowed character can never fit. The loop below counts code
      // points by skipping continuation bytes of the form 10xxxxxx: "żółw" is 7 bytes but 4
      // characters.
      if (v.get<std::string>().size() > max * 4) {
        e.add(key, std::string(key) + "-exceeds-maximum-length");
      }
      std::size_t chars = 0;
      for (unsigned char c : v.get<std::string>()) chars += (c & 0xC0) != 0x80;
      if (chars > max) e.add(key, std::string(key) + "-exceeds-maximum-length");
      out = v.get<std::string>();
    } else if (!v.is_null() && !v.is_string()) {
      e.add(key, std::string(key) + "-must-be-a-string");
    }
    if (std::string(key) == "title") {
      f.title = out;
      f.has_title = true;
    } else {
      f.description = out;
      f.has_description = true;
    }
  }
  if (body.contains("expires_at")) {
    f.has_expiry = true;
    const auto& v = body.at("expires_at");
    // An empty string or null clears the expiry. A parsed time at or before now is rejected, so an
    // expiry always lies in the future when it is saved.
    if (v.is_string() && !v.get<std::string>().empty()) {
      f.expires_at = parse_expiry(v.get<std::string>());
      if (!f.expires_at) {
        e.add("expires_at", "expires-at-must-be-a-valid-date");
      } else if (*f.expires_at <= db::now()) {
        e.add("expires_at", "expires-at-must-be-in-the-future");
      }
    } else if (!v.is_null() && !(v.is_string())) {
      e.add("expires_at", "expires-at-must-be-a-valid-date");
    }
  }
  return f;
}

// An absent or null id means no format was chosen. A non-integer, or an id from another company,
// gives the same field error, so the reply does not reveal whether an id exists elsewhere.
std::optional<std::int64_t> read_printer_setting(Context& ctx, const json& body,
                                                 http::FieldErrors& e) {
  const auto v = body.value("printer_setting_id", json(nullptr));
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) {
    auto st = ctx.db().query("SELECT 1 FROM label_printer_settings WHERE id = ? AND company_id = ?",
                             v.get<std::int64_t>(), ctx.company_id());
    if (st.step()) return v.get<std::int64_t>();
  }
  e.add("printer_setting_id", "printer-setting-not-found-or-not-in-company");
  return std::nullopt;
}

// All field problems are gathered before anything is thrown, so the client sees every error at
// once. The object lookup, the code allocation, the insert, revoking the previous label and
// rendering the file all share one transaction. A failure in any of them, rendering included,
// leaves nothing committed.
Response create(Context& ctx) {
  const auto body = ctx.body();
  http::FieldErrors e;
  const auto type = body.value("labelable_type", json(nullptr));
  if (type.is_null()) {
    e.add("labelable_type", "labelable-type-is-required");
  } else if (!type.is_string() || !kCreatableTypes.contains(type.get<std::string>())) {
    e.add("labelable_type", "invalid-labelable-type");
  }
  const auto id = body.value("labelable_id", json(nullptr));
  std::int64_t object = 0;
  if (id.is_null()) {
    e.add("labelable_id", "labelable-id-is-required");
  } else if (id.is_number_integer() && id.get<std::int64_t>() > 0) {
    object = id.get<std::int64_t>();
  } else if (id.is_string() &&
             std::regex_match(id.get<std::string>(), std::regex("[1-9][0-9]{0,17}"))) {
    object = std::stoll(id.get<std::string>());
  } else {
    e.add("labelable_id", "labelable-id-must-be-an-integer");
  }
  const auto format = body.value("label_format", json(nullptr));
  if (format.is_null()) {
    e.add("label_format", "label-format-is-required");
  } else if (!format.is_string() || !is_label_format(format.get<std::string>())) {
    e.add("label_format", "invalid-label-format");
  }
  auto fields = read_fields(body, e);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto printer = read_printer_setting(ctx, body, e);
  std::optional<Labelable> target;
  // The object is looked up only when both type and id are valid. As a result, once throw_if_any
  // passes, `target` is set and `format` is a string, which the insert below dereferences.
  if (object > 0 && type.is_string() && kCreatableTypes.contains(type.get<std::string>())) {
    target = find_labelable(conn, ctx.company_id(), type.get<std::string>(), object);
    if (!target) e.add("labelable_id", "labelable-object-not-found-or-not-in-company");
  }
  e.throw_if_any();
  const auto now = db::now();
  const std::string fmt = format.get<std::string>();
  // Called inside the transaction, as new_label_code requires, so the code's uniqueness check and
  // the insert see the same data.
  const std::string code = new_label_code(conn, fmt);
  // search_text is the folded form of the code, the object's name and its identifier. The list
  // search compares against it with the same folding.
  conn.exec(
      "INSERT INTO labels (company_id, code, status, label_format, title, description, "
      "printer_setting_id, expires_at, labelable_type, labelable_id, labelable_name, "
      "search_text, created_by, created_at, updated_at) VALUES (?, ?, 'active', ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?)",
      ctx.company_id(), code, fmt, fields.title, fields.description, printer, fields.expires_at,
      type.get<std::string>(), object, target->name,
      text::fold_text(code + " " + target->name + " " + target->identifier), ctx.user_id(), now,
      now);
  const auto label = conn.last_insert_id();
  // One active label per object: the new one replaces the old.
  revoke_other_active(conn, ctx.company_id(), type.get<std::string>(), object, label);
  // The first generation is always one copy. A null `printer` falls through to the company's
  // default format.
  generate_label_file(ctx.app, conn, ctx.company_id(), label, printer, 1);
  tx.commit();
  return Response::json({{"id", label}, {"label", find_label(ctx, label)}}, 201);
}

Response update(Context& ctx) {
  const auto id = label_param(ctx);
  const auto body = ctx.body();
  http::FieldErrors e;
  // Body errors are raised before the transaction starts. Only the keys present in the body
  // change; updated_at is touched even when none of them are present.
  auto f = read_fields(body, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  find_label(ctx, id, false);
  if (f.has_title) conn.exec("UPDATE labels SET title = ? WHERE id = ?", f.title, id);
  if (f.has_description)
    conn.exec("UPDATE labels SET description = ? WHERE id = ?", f.description, id);
  if (f.has_expiry) conn.exec("UPDATE labels SET expires_at = ? WHERE id = ?", f.expires_at, id);
  conn.exec("UPDATE labels SET updated_at = ? WHERE id = ?", db::now(), id);
  tx.commit();
  return Response::json(find_label(ctx, id));
}

Response generate(Context& ctx) {
  const auto id = label_param(ctx);
  const auto body = ctx.body();
  http::FieldErrors e;
  int copies = 1;
  if (body.contains("copies") && !body.at("copies").is_null()) {
    const auto& c = body.at("copies");
    // copies must be an integer from 1 to 50. A missing key or null keeps one copy.
    if (!c.is_number_integer() || c.get<std::int64_t>() < 1 || c.get<std::int64_t>() > 50) {
      e.add("copies", "copies-must-be-between-1-and-50");
    } else {
      copies = static_cast<int>(c.get<std::int64_t>());
    }
  }
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // The format is checked before throw_if_any, so a bad copies value and a bad format are reported
  // together.
  const auto printer = read_printer_setting(ctx, body, e);
  e.throw_if_any();
  const auto label = find_label(ctx, id, false);
  // label_format may be sent but must equal the stored one. The code was issued for that format
  // (for example, EAN-13 digits), so the format cannot change on regeneration.
  if (body.contains("label_format") && body["label_format"] != label["label_format"])
    throw ApiError::field("label_format", "label-format-cannot-change");
  // Revoked and expired labels cannot be regenerated.
  if (label["status"] != "active") throw ApiError(409, "label-is-not-active");
  generate_label_file(ctx.app, conn, ctx.company_id(), id, printer, copies);
  tx.commit();
  return Response::json(find_label(ctx, id));
}

// Revoking is allowed only from active, and restoring only from revoked. Expired labels can be
// neither. A restore first revokes any other active label of the same object, so the
// one-active-per-object rule still holds afterwards.
Response set_status(Context& ctx, bool restore) {
  const auto id = label_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto label = find_label(ctx, id, false);
  if (restore) {
    if (label["status"] != "revoked") throw ApiError(409, "label-is-not-revoked");
    revoke_other_active(conn, ctx.company_id(), label["labelable_type"],
                        label["labelable_id"].get<std::int64_t>(), id);
  } else if (label["status"] != "active") {
    throw ApiError(409, "label-is-not-active");
  }
  conn.exec("UPDATE labels SET status = ?, updated_at = ? WHERE id = ?",
            restore ? "active" : "revoked", db::now(), id);
  tx.commit();
  return Response::json(find_label(ctx, id));
}

// Read-only. It reports which active label a restore would revoke, using the same condition as
// revoke_other_active, so a screen can warn before calling restore.
Response restore_conflict(Context& ctx) {
  const auto id = label_param(ctx);
  const auto label = find_label(ctx, id, false);
  auto st = ctx.db().query(
      "SELECT code FROM labels WHERE company_id = ? AND labelable_type = ? AND labelable_id = ? "
      "AND status = 'active' AND id <> ? LIMIT 1",
      ctx.company_id(), label["labelable_type"].get<std::string>(),
      label["labelable_id"].get<std::int64_t>(), id);
  if (st.step())
    return Response::json({{"has_conflict", true}, {"conflicting_label", {{"code", st.text(0)}}}});
  return Response::json({{"has_conflict", false}, {"conflicting_label", nullptr}});
}

// Codes are short runs of letters, digits and hyphens; anything else never reaches SQL or a path.
bool is_code_text(const std::string& code) {
  // 4 to 64 characters.
  static const std::regex pattern("[A-Za-z0-9-]{4,64}");
  return std::regex_match(code, pattern);
}

Response scan(Context& ctx) {
  std::string code = ctx.param("code");
  if (!is_code_text(code)) throw ApiError::field("code", "invalid-label-code");
  // Codes are issued in capitals; a scanner may send them in either case.
  for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Expiring first means a label that is past its expiry is found as expired, and the scan is not
  // recorded.
  expire_due(conn, ctx.company_id());
  // A 12-digit UPC-A reading is the same symbol as the EAN-13 with a leading zero.
  auto st = conn.query(
      "SELECT id, status FROM labels WHERE company_id = ? AND code IN (?, ?) ORDER BY status = "
      "'active' DESC, id DESC LIMIT 1",
      ctx.company_id(), code, code.size() == 12 ? "0" + code : code);
  if (!st.step()) throw ApiError::not_found("label-not-found");
  // When several labels share a code, an active one wins, otherwise the newest by id. A 12-digit
  // reading such as "123456789012" also matches "0123456789012".
  const auto id = st.i64(0);
  const bool active = st.text(1) == "active";
  // Only a live label counts as scanned; a revoked or expired one is shown with its status.
  if (active) {
    const auto now = db::now();
    // Each scan of an active label adds a history row with the user and the request's remote
    // address, and bumps the counter on the label.
    conn.exec(
        "INSERT INTO label_scans (company_id, label_id, user_id, ip, scanned_at) VALUES (?, ?, ?, "
        "?, ?)",
        ctx.company_id(), id, ctx.user_id(), ctx.req.remote_address, now);
    conn.exec("UPDATE labels SET scan_count = scan_count + 1, last_scanned_at = ? WHERE id = ?",
              now, id);
  }
  // The scan history loaded after the commit already includes the scan just recorded.
  tx.commit();
  auto label = find_label(ctx, id);
  // The entity is the label's labelable_data plus its type name, a small item or order reference,
  // and assignments and reservations. Those last two are always empty arrays here.
  json entity = label["labelable_data"];
  entity["type_label"] = label["labelable_type_label"];
  if (label["labelable_type"] == "inventory_item")
    entity["item"] = {{"id", label["labelable_id"]}, {"name", entity["name"]}};
  if (label["labelable_type"] == "order")
    entity["order"] = {{"order_number", entity["identifier"]}};
  entity["assignments"] = json::array();
  entity["reservations"] = json::array();
  return Response::json({{"label", label}, {"entity", entity}});
}

Response statistics(Context& ctx) {
  auto& conn = ctx.db();
  expire_due(conn, ctx.company_id());
  // SUM over a comparison counts the matching rows. COALESCE turns the NULL that SUM gives for a
  // company with no labels into 0.
  auto st = conn.query(
      "SELECT COUNT(*), COALESCE(SUM(status = 'active'), 0), COALESCE(SUM(scan_count), 0), "
      "COALESCE(SUM(status = 'expired'), 0), COALESCE(SUM(status = 'revoked'), 0) FROM labels "
      "WHERE company_id = ?",
      ctx.company_id());
  st.step();
  // "Today" in the workshop's zone: a UTC day shifted by the Warsaw offset is close enough
  // without a time-zone table; the figure is only a counter.
  const auto now = db::now();
  const std::int64_t offset = 3600;
  // Midnight at UTC+1, worked through: if now is 23:00 UTC on day N, then now+3600 is exactly the
  // start of day N+1. Flooring and subtracting 3600 gives 23:00 UTC on day N, which is local
  // midnight of the new day.
  const auto today_start = ((now + offset) / 86400) * 86400 - offset;
  auto today =
      conn.query("SELECT COUNT(*) FROM label_scans WHERE company_id = ? AND scanned_at >= ?",
                 ctx.company_id(), today_start);
  today.step();
  return Response::json({{"total_labels", st.i64(0)},
                         {"active_labels", st.i64(1)},
                         {"total_scans", st.i64(2)},
                         {"expired_labels", st.i64(3)},
                         {"revoked_labels", st.i64(4)},
                         {"scans_today", today.i64(0)}});
}

Response search_labelables(Context& ctx) {
  const auto search = http::search_param(ctx.req, "search", 200);
  const auto type = ctx.req.query_param("type");
  int limit = std::atoi(ctx.req.query_param("limit").c_str());
  // A missing, non-numeric or out-of-range limit becomes 30, since atoi returns 0 for non-numbers.
  // The largest allowed limit is 50.
  if (limit <= 0 || limit > 50) limit = 30;
  // Inventory items are matched on their folded search_text. Orders below are matched on the raw
  // search text against title and order number.
  const auto like = http::like_pattern(text::fold_text(search));
  json out = json::array();
  if (type.empty() || type == "inventory_item") {
    auto st = ctx.db().query(
        "SELECT id, name, sku FROM inventory_items WHERE company_id = ? AND search_text LIKE ? "
        "ESCAPE '\\' ORDER BY name COLLATE NOCASE, id LIMIT ?",
        ctx.company_id(), like, static_cast<std::int64_t>(limit));
    while (st.step()) {
      out.push_back({{"labelable_id", st.i64(0)},
                     {"labelable_type", "inventory_item"},
                     {"labelable_type_label", kTypeLabels.at("inventory_item")},
                     {"name", st.text(1)},
                     {"sku", st.opt_text(2) ? json(*st.opt_text(2)) : json(nullptr)}});
    }
  }
  // Orders only fill the room left after items: with limit 30 and 12 items found, at most 18
  // orders are returned. With a type filter, only that type is searched.
  if ((type.empty() || type == "order") && static_cast<int>(out.size()) < limit) {
    const auto raw = http::like_pattern(search);
    auto st = ctx.db().query(
        "SELECT id, title, order_number FROM orders WHERE company_id = ? AND (title LIKE ? ESCAPE "
        "'\\' OR order_number LIKE ? ESCAPE '\\') ORDER BY id DESC LIMIT ?",
        ctx.company_id(), raw, raw, static_cast<std::int64_t>(limit - out.size()));
    while (st.step()) {
      out.push_back({{"labelable_id", st.i64(0)},
                     {"labelable_type", "order"},
                     {"labelable_type_label", kTypeLabels.at("order")},
                     {"name", st.text(1)},
                     {"sku", st.text(2)}});
    }
  }
  return Response::json({{"data", out}});
}

// This route is open, so the 32-hex token is the only access key and the lookup has no company
// filter. Only a token that is current on some label is served; files of earlier generations are
// refused even if they are still on disk. The download is named after the label's code plus the
// extension.
Response file(Context& ctx) {
  static const std::regex pattern("([0-9a-f]{32})\\.(pdf|png)");
  std::smatch m;
  const std::string name = ctx.param("name");
  if (!std::regex_match(name, m, pattern)) throw ApiError::not_found("label-file-not-found");
  auto st = ctx.db().query("SELECT code FROM labels WHERE file_token = ?", m[1].str());
  if (!st.step()) throw ApiError::not_found("label-file-not-found");
  const auto path = std::filesystem::path(ctx.app.uploads_dir()) / "labels" / name;
  if (!std::filesystem::exists(path)) throw ApiError::not_found("label-file-not-found");
  auto res = http::file_response(path.string(), m[2] == "pdf", st.text(0) + "." + m[2].str());
  // no-store keeps browsers and proxies from keeping a copy once the token has been replaced.
  res.set_header("Cache-Control", "private, no-store");
  return res;
}

const db::Table& labels_table() {
  // The columns the shared list runner may read, filter or sort. labelable_id and created_at are
  // typed so their filters compare as integer and time.
  static const db::Table table{"labels",
                               {{"code"},
                                {"status"},
                                {"label_format"},
                                {"labelable_type"},
                                {"labelable_id", db::ColumnKind::integer},
                                {"labelable_name"},
                                {"created_at", db::ColumnKind::time}}};
  return table;
}

const http::ListDef& list_def() {
  // Built once on first use and shared by list and install_routes.
  static const http::ListDef def = [] {
    http::ListSpec s;
    s.sort_columns = {{"id", "id"},
                      {"code", "code"},
                      {"labelable_type", "labelable_type"},
                      {"status", "status"},
                      {"created_at", "created_at"}};
    s.default_sort = "id";
    s.default_dir = "desc";
    using F = http::ListSpec::FilterType;
    s.filters = {
        {"labelable_type",
         {"labelable_type",
          F::text,
          {"inventory_item", "maintenance_asset", "renting_equipment", "consumable_part", "order",
           "item_assignment"}}},
        {"labelable_id", {"labelable_id", F::integer, {}}},
        {"status", {"status", F::text, {"active", "revoked", "expired"}}},
        {"label_format",
         {"label_format", F::text, {"qr_code", "barcode_128", "barcode_ean13", "datamatrix"}}},
    };
    // Free-text search applies the same folding and LIKE escaping used to build search_text, so
    // results do not depend on case or folded characters.
    return http::ListDef{labels_table(), s, [](const std::string& search) {
                           return db::Condition{
                               "search_text LIKE ? ESCAPE '\\'",
                               {db::Value::of(http::like_pattern(text::fold_text(search)))}};
                         }};
  }();
  return def;
}

// The runner finds and pages the ids, and each row is then replaced with the full label (without
// scan history). This costs a few queries per row. Non-200 results, such as bad filters, are
// passed through untouched. "data" repeats "results" for screens that read either key.
Response list(Context& ctx) {
  expire_due(ctx.db(), ctx.company_id());
  auto res = http::run_list(ctx, list_def());
  if (res.status != 200) return res;
  auto page = json::parse(res.body);
  for (auto& row : page["results"])
    row = label_json(ctx.app, ctx.db(), ctx.company_id(), row["id"], false);
  page["data"] = page["results"];
  return Response::json(page);
}

}  // namespace

// Returns null when the label is not in the company. The stored snapshot columns are combined with
// the object's current data, the print format and, optionally, the last 50 scans.
json label_json(App& app, db::Connection& conn, std::int64_t company_id, std::int64_t id,
                bool with_history) {
  auto st = conn.query(
      "SELECT id, code, status, label_format, title, description, printer_setting_id, "
      "expires_at, labelable_type, labelable_id, labelable_name, file_token, generated_at, "
      "scan_count, last_scanned_at, created_by, created_at, updated_at, file_copies FROM labels "
      "WHERE id = ? AND company_id = ?",
      id, company_id);
  if (!st.step()) return nullptr;
  std::string base = app.settings.public_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += "/api/labels/files/";
  const auto token = st.opt_text(11);
  const std::string type = st.text(8);
  auto type_label = kTypeLabels.find(type);
  json label = {
      {"id", st.i64(0)},
      {"code", st.text(1)},
      {"status", st.text(2)},
      {"label_format", st.text(3)},
      {"title", st.opt_text(4) ? json(*st.opt_text(4)) : json(nullptr)},
      {"description", st.opt_text(5) ? json(*st.opt_text(5)) : json(nullptr)},
      {"printer_setting_id", st.opt_i64(6) ? json(*st.opt_i64(6)) : json(nullptr)},
      {"expires_at", time_or_null(st, 7)},
      {"labelable_type", type},
      {"labelable_type_label", type_label == kTypeLabels.end() ? type : type_label->second},
      {"labelable_id", st.i64(9)},
      {"labelable_name", st.text(10)},
      {"unit_context", nullptr},
      {"generated_at", time_or_null(st, 12)},
      {"generated_file_url", token ? json(base + *token + ".pdf") : json(nullptr)},
      {"preview_url", token ? json(base + *token + ".png") : json(nullptr)},
      {"copies", st.opt_i64(18) ? json(*st.opt_i64(18)) : json(nullptr)},
      {"scan_count", st.i64(13)},
      {"last_scanned_at", time_or_null(st, 14)},
      {"created_at", db::iso_time(st.i64(16))},
      {"updated_at", db::iso_time(st.i64(17))},
      {"created_by", {{"name", user_name(conn, st.opt_i64(15))}}},
  };
  // The object's current name replaces the name stored at creation. If the object is gone, or its
  // type is not resolvable, the stored name is kept and the other fields are null.
  if (auto target = find_labelable(conn, company_id, type, st.i64(9))) {
    label["labelable_name"] = target->name;
    label["labelable_data"] = {
        {"name", target->name},
        {"identifier", target->identifier},
        {"location", target->location.empty() ? json(nullptr) : json(target->location)},
        {"status_label", target->status_label},
        {"additional_info", target->additional_info}};
  } else {
    label["labelable_data"] = {{"name", st.text(10)},
                               {"identifier", nullptr},
                               {"location", nullptr},
                               {"status_label", nullptr},
                               {"additional_info", json::object()}};
  }
  if (auto p = st.opt_i64(6)) {
    auto f = conn.query(
        "SELECT id, name, label_width, label_height, unit, printer_type, dpi FROM "
        "label_printer_settings WHERE id = ? AND company_id = ?",
        *p, company_id);
    if (f.step()) {
      label["printer_setting"] = {{"id", f.i64(0)},          {"name", f.text(1)},
                                  {"label_width", f.f64(2)}, {"label_height", f.f64(3)},
                                  {"unit", f.text(4)},       {"printer_type", f.text(5)},
                                  {"dpi", f.i64(6)}};
    }
  }
  // The key is always present: null when no format is set, or when the stored id no longer matches
  // a format in the company.
  if (!label.contains("printer_setting")) label["printer_setting"] = nullptr;
  if (with_history) {
    json history = json::array();
    // Newest first, capped at 50 rows. The total stays available in scan_count.
    auto h = conn.query(
        "SELECT s.id, s.scanned_at, s.user_id, s.ip FROM label_scans s WHERE s.label_id = ? "
        "ORDER BY s.id DESC LIMIT 50",
        id);
    while (h.step()) {
      history.push_back({{"id", h.i64(0)},
                         {"scanned_at", db::iso_time(h.i64(1))},
                         {"scanned_by", {{"name", user_name(conn, h.opt_i64(2))}}},
                         {"ip", h.opt_text(3) ? json(*h.opt_text(3)) : json(nullptr)}});
    }
    label["scan_history"] = std::move(history);
  }
  return label;
}

void install_routes(App& app) {
  // Sort indexes are ensured at startup for every sortable column of the list.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  auto& r = app.router;
  using http::guard::company;
  const auto view = company("labels", "view");
  r.get("companies/labels", view, list);
  r.get("companies/labels/statistics", view, statistics);
  r.get("companies/labels/search-labelables", view, search_labelables);
  r.get("companies/labels/scan/{code}", view, scan);
  // Regenerating files uses the create permission, while revoke and restore use edit.
  r.post("companies/labels", company("labels", "create"), create);
  r.get("companies/labels/{labelId}", view,
        [](Context& ctx) { return Response::json(find_label(ctx, label_param(ctx))); });
  r.put("companies/labels/{labelId}", company("labels", "edit"), update);
  r.post("companies/labels/{labelId}/generate", company("labels", "create"), generate);
  r.patch("companies/labels/{labelId}/revoke", company("labels", "edit"),
          [](Context& ctx) { return set_status(ctx, false); });
  r.patch("companies/labels/{labelId}/restore", company("labels", "edit"),
          [](Context& ctx) { return set_status(ctx, true); });
  r.get("companies/labels/{labelId}/check-restore-conflict", view, restore_conflict);
  // The printable files, by an unguessable name that changes with every generation; the
  // browser's print frame and the desktop's print path fetch them without API headers.
  r.get("labels/files/{name}", http::guard::open(), file);
  install_format_routes(app);
}

}  // namespace kelvane::labels
