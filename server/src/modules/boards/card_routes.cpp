// Tickets: add, read, partial update, move, delete, history, team and customers.
#include <algorithm>
#include <cctype>
#include <set>

#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"

namespace kelvane::boards {
namespace {

using http::ApiError;
using http::Response;

// Stored verbatim and matched case-sensitively; null or "" clears the priority instead.
const std::set<std::string> kPriorities = {"low", "medium", "high", "urgent"};

// Accepts exactly YYYY-MM-DD. The digit check runs first so stoi cannot fail, then month and day
// are checked against the month table. February gains a day in leap years: divisible by 4 but not
// by 100, or divisible by 400.
bool valid_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)),
            d = std::stoi(s.substr(8, 2));
  // Day 0 is rejected here; the upper bound comes from the table below.
  if (m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "#F56565", "f56565" → "#f56565"; nullopt when not six hex digits.
std::optional<std::string> card_color(std::string v) {
  // One leading '#' is dropped, then exactly six hex digits are required, so the three-digit short
  // form answers nullopt. The result is lowercased with '#' in front.
  if (!v.empty() && v[0] == '#') v.erase(0, 1);
  if (v.size() != 6 ||
      !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
    return std::nullopt;
  std::transform(v.begin(), v.end(), v.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return "#" + v;
}

// Records errors instead of throwing, so update can report every bad field at once. A
// whitespace-only string counts as required, not as the wrong type. On error the return value is
// meaningless; callers must call throw_if_any before using it.
std::string card_title(const json& body, http::FieldErrors& errors) {
  auto t = body.find("title");
  if (t == body.end() || t->is_null() ||
      (t->is_string() && text::trim(t->get<std::string>()).empty())) {
    errors.add("title", "card-title-is-required");
    return {};
  }
  if (!t->is_string()) {
    errors.add("title", "card-title-must-be-a-string");
    return {};
  }
  auto title = text::trim(t->get<std::string>());
  if (text::utf8_length(title) > kTitleMax)
    errors.add("title", "card-title-exceeds-maximum-length");
  return title;
}

// The title is validated before the transaction. The section must sit on a board of the caller's
// company, else 404.
Response add(Context& ctx) {
  const auto section = ctx.id_param("sectionId", "section-not-found");
  const json body = ctx.body();
  http::FieldErrors errors;
  const auto title = card_title(body, errors);
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  auto s = conn.query(
      "SELECT s.board_id FROM board_sections s JOIN boards b ON b.id = s.board_id"
      " WHERE s.id = ? AND b.company_id = ?",
      section, ctx.company_id());
  if (!s.step()) throw ApiError::not_found("section-not-found");
  const auto board = s.i64(0);
  // Ticket numbers of a board are never reused, even after a delete.
  const auto number = [&] {
    // RETURNING next_number - 1 answers the value before the increment: a board at 7 gives this
    // card 7 and keeps 8. Being inside the transaction, a failure rolls the counter back too.
    auto n = conn.query(
        "UPDATE boards SET next_number = next_number + 1 WHERE id = ? RETURNING next_number - 1",
        board);
    n.step();
    return n.i64(0);
  }();
  const auto now = db::now();
  // rank_after_last places the new card one step after the section's current last card.
  conn.exec(
      "INSERT INTO board_cards (company_id, board_id, section_id, number, rank, title, created_by,"
      " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), board, section, number, rank_after_last(conn, section), title,
      ctx.user_id(), now, now);
  const auto id = conn.last_insert_id();
  log_card(conn, id, ctx.user_id(), "created", {{"title", title}});
  touch_board(conn, board);
  tx.commit();
  auto card = card_summary(conn, id);
  publish_card(ctx, board, "created", id, card);
  return Response::json(card, 201);
}

Response read(Context& ctx) {
  const auto ref = card_param(ctx);
  return Response::json(card_detail(ctx.db(), ref.id));
}

// The stored value of each updatable field, for the history's old → new lines.
json field_values(db::Connection& conn, std::int64_t id) {
  auto st = conn.query(
      "SELECT title, description, label, priority, due_date, color, is_flagged FROM board_cards"
      " WHERE id = ?",
      id);
  st.step();
  auto opt = [&](int c) { return st.is_null(c) ? json(nullptr) : json(st.text(c)); };
  return {{"title", st.text(0)},        {"description", opt(1)}, {"label", opt(2)},
          {"priority", opt(3)},         {"due_date", opt(4)},    {"color", opt(5)},
          {"is_flagged", st.boolean(6)}};
}

// A partial update: only keys present in the body are touched. All validation happens before the
// transaction, and the FieldReader's errors are merged with the local ones so one response lists
// every bad field.
Response update(Context& ctx) {
  const auto ref = card_param(ctx);
  const json body = ctx.body();
  http::FieldReader r(body, "card");
  db::Values values;
  http::FieldErrors errors;
  if (body.contains("title")) values.emplace_back("title", db::Value::of(card_title(body, errors)));
  if (body.contains("description"))
    values.emplace_back("description", db::Value::of(r.rich_text("description", kCardDescriptionMax,
                                                                 kCardDescriptionMax * 4)));
  if (body.contains("label"))
    values.emplace_back("label", db::Value::of(r.text("label", kLabelMax)));
  if (body.contains("priority")) {
    const auto& p = body["priority"];
    // A null or "" value clears the priority; any other string must be in kPriorities; a
    // non-string is an error.
    if (p.is_null() || (p.is_string() && p.get<std::string>().empty()))
      values.emplace_back("priority", db::Value::null());
    else if (p.is_string() && kPriorities.contains(p.get<std::string>()))
      values.emplace_back("priority", db::Value::of(p.get<std::string>()));
    else
      errors.add("priority", "card-priority-invalid-value");
  }
  if (body.contains("due_date")) {
    const auto& d = body["due_date"];
    if (d.is_null() || (d.is_string() && d.get<std::string>().empty()))
      values.emplace_back("due_date", db::Value::null());
    else if (d.is_string() && valid_date(d.get<std::string>().substr(0, 10)))
      values.emplace_back("due_date", db::Value::of(d.get<std::string>().substr(0, 10)));
    else
      errors.add("due_date", "card-due-date-invalid-format");
  }
  if (body.contains("color")) {
    const auto& c = body["color"];
    if (c.is_null() || (c.is_string() && c.get<std::string>().empty()))
      values.emplace_back("color", db::Value::null());
    else if (auto v = c.is_string() ? card_color(c.get<std::string>()) : std::nullopt)
      values.emplace_back("color", db::Value::of(*v));
    else
      errors.add("color", "card-color-must-be-a-valid-hex-code");
  }
  if (body.contains("is_flagged")) {
    // When flag answers no value, nothing is set for is_flagged.
    if (auto f = r.flag("is_flagged")) values.emplace_back("is_flagged", db::Value::of(*f));
  }
  // Folds in what the FieldReader recorded for description, label and is_flagged.
  for (const auto& [field, codes] : r.errors().fields().items())
    for (const auto& code : codes) errors.add(field, code.get<std::string>());
  errors.throw_if_any();
  // A body with no known field returns before the transaction: updated_at is not touched and
  // nothing is published.
  if (values.empty()) return Response::json({{"success", true}});

  auto& conn = ctx.db();
  db::Transaction tx(conn);
  card_in_company(ctx, ref.id);
  const json before = field_values(conn, ref.id);
  // The column names come only from the literals above, and every value is bound as a parameter in
  // the same order as the names.
  std::string sql = "UPDATE board_cards SET updated_at = ?";
  for (const auto& [name, _] : values) sql += ", " + name + " = ?";
  sql += " WHERE id = ?";
  std::vector<db::Value> args{db::Value::of(db::now())};
  for (const auto& [_, v] : values) args.push_back(v);
  args.push_back(db::Value::of(ref.id));
  conn.query_values(sql, args).step();
  const json after = field_values(conn, ref.id);
  json old_values = json::object(), new_values = json::object();
  // Compares the stored values, so a field resent unchanged, or normalized to what was already
  // stored, adds no history line. updated_at still moves and the card is still published.
  for (const auto& [name, _] : values)
    if (before[name] != after[name]) {
      old_values[name] = before[name];
      new_values[name] = after[name];
    }
  if (!new_values.empty())
    log_card(conn, ref.id, ctx.user_id(), "updated", {{"old", old_values}, {"new", new_values}});
  touch_board(conn, ref.board_id);
  tx.commit();
  publish_card(ctx, ref.board_id, "updated", ref.id, card_summary(conn, ref.id));
  return Response::json({{"success", true}});
}

// Accepts a positive integer or a string that parse_id accepts; zero, negatives and any other JSON
// type answer nullopt.
std::optional<std::int64_t> id_of(const json& v) {
  if (v.is_number_integer())
    return v.get<std::int64_t>() > 0 ? std::optional(v.get<std::int64_t>()) : std::nullopt;
  if (v.is_string()) return http::parse_id(v.get<std::string>());
  return std::nullopt;
}

// section_id is required. order is optional and defaults to 0; it may be any integer, a string
// parse_id accepts, or the string "0".
Response move(Context& ctx) {
  const auto ref = card_param(ctx);
  const json body = ctx.body();
  const auto target = body.contains("section_id") ? id_of(body["section_id"]) : std::nullopt;
  if (!target) throw ApiError::field("section_id", "card-section-id-is-required");
  std::int64_t index = 0;
  if (auto o = body.find("order"); o != body.end() && !o->is_null()) {
    if (o->is_number_integer())
      index = o->get<std::int64_t>();
    else if (o->is_string() && http::parse_id(o->get<std::string>()))
      index = *http::parse_id(o->get<std::string>());
    else if (!(o->is_string() && o->get<std::string>() == "0"))
      throw ApiError::field("order", "card-order-must-be-an-integer");
  }
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // Re-reads the card inside the transaction for its current board and section. The target section
  // must be on that same board, so a move to another board is a field error.
  const auto now_ref = card_in_company(ctx, ref.id);
  auto s = conn.query("SELECT title FROM board_sections WHERE id = ? AND board_id = ?", *target,
                      now_ref.board_id);
  if (!s.step()) throw ApiError::field("section_id", "card-section-id-not-found");
  // place_card works out the rank and may renumber neighbours; the moved card's section and rank
  // are then written here.
  const auto placement = place_card(conn, *target, ref.id, index);
  conn.exec("UPDATE board_cards SET section_id = ?, rank = ?, updated_at = ? WHERE id = ?", *target,
            placement.rank, db::now(), ref.id);
  // Only a change of section is logged; reordering within a section leaves no history.
  if (*target != now_ref.section_id)
    log_card(conn, ref.id, ctx.user_id(), "updated",
             {{"old", {{"board_section_id", now_ref.section_id}}},
              {"new", {{"board_section_id", *target}}}});
  touch_board(conn, now_ref.board_id);
  tx.commit();
  // Renumbered neighbours first, so a viewer inserting by order places the moved card right.
  for (auto id : placement.renumbered)
    publish_card(ctx, now_ref.board_id, "updated", id, card_summary(conn, id));
  publish_card(ctx, now_ref.board_id, "moved", ref.id, card_summary(conn, ref.id));
  // Answers the stored rank, not the requested index.
  return Response::json({{"success", true}, {"order", placement.rank}});
}

// File names are collected before the delete, and the files are removed only after commit. Viewers
// receive "deleted" with a null card.
Response remove(Context& ctx) {
  const auto ref = card_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  card_in_company(ctx, ref.id);
  const auto stored = stored_media(conn, "card_id = ?", ref.id);
  conn.exec("DELETE FROM board_cards WHERE id = ?", ref.id);
  touch_board(conn, ref.board_id);
  tx.commit();
  files::remove_stored(media_dir(ctx.app), stored);
  publish_card(ctx, ref.board_id, "deleted", ref.id, nullptr);
  return Response::json({{"success", true}});
}

// Newest entries first. limit defaults to 20 and is clamped to 1..100; page defaults to 1. For
// example, page 3 with limit 20 reads from offset 40, and 41 entries give total_pages (41 + 19) /
// 20 = 3.
Response logs(Context& ctx) {
  const auto ref = card_param(ctx);
  auto page = http::parse_id(ctx.req.query_param("page")).value_or(1);
  auto limit =
      std::clamp<std::int64_t>(http::parse_id(ctx.req.query_param("limit")).value_or(20), 1, 100);
  auto& conn = ctx.db();
  auto c = conn.query("SELECT COUNT(*) FROM board_card_logs WHERE card_id = ?", ref.id);
  c.step();
  const auto total = c.i64(0);
  json rows = json::array();
  auto st = conn.query(
      "SELECT l.id, l.action, l.properties, l.created_at, l.user_id,"
      " trim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, ''))"
      " FROM board_card_logs l LEFT JOIN users u ON u.id = l.user_id WHERE l.card_id = ?"
      " ORDER BY l.id DESC LIMIT ? OFFSET ?",
      ref.id, limit, (page - 1) * limit);
  // properties are parsed without throwing, so unparsable text yields a discarded value rather
  // than an error. A null user_id gives a null user; the LEFT JOIN keeps entries whose user row is
  // gone.
  while (st.step())
    rows.push_back(
        {{"id", st.i64(0)},
         {"action", st.text(1)},
         {"properties", json::parse(st.text(2), nullptr, false)},
         {"created_at", db::iso_time(st.i64(3))},
         {"user", st.is_null(4) ? json(nullptr) : json{{"id", st.i64(4)}, {"name", st.text(5)}}}});
  return Response::json({{"results", rows},
                         {"total_results", total},
                         {"total_pages", (total + limit - 1) / limit},
                         {"current_page", page}});
}

// The whole new list of ids under `field`; each must pass `exists`.
std::vector<std::int64_t> id_list(const json& body, const std::string& field,
                                  const std::string& code_prefix,
                                  const std::function<bool(std::int64_t)>& exists) {
  // The array replaces the whole list, so an empty one clears it. A missing field or non-array is
  // rejected, and any unknown or invalid id fails the whole request. Duplicates are dropped,
  // keeping the first.
  auto it = body.find(field);
  if (it == body.end() || !it->is_array())
    throw ApiError::field(field, code_prefix + "-must-be-an-array");
  std::vector<std::int64_t> out;
  for (const auto& v : *it) {
    auto id = id_of(v);
    if (!id || !exists(*id)) throw ApiError::field(field, code_prefix + "-not-found");
    if (std::find(out.begin(), out.end(), *id) == out.end()) out.push_back(*id);
  }
  return out;
}

// Replaces a card's link list and logs the names added and removed.
Response replace_links(Context& ctx, const char* table, const char* column, const char* field,
                       const char* code_prefix, const char* action, const char* name_sql,
                       const char* exists_sql) {
  // The table, column and SQL come only from the two callers below. The body's list is diffed
  // against the stored rows: missing links are inserted, dropped ones deleted, and each is named
  // for the history. History and board activity follow only when something changed, but the card
  // is always published.
  const auto ref = card_param(ctx);
  const json body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  card_in_company(ctx, ref.id);
  // Existence is checked against the caller's company, so ids from another company answer
  // not-found.
  const auto ids = id_list(body, field, code_prefix, [&](std::int64_t id) {
    auto st = conn.query(exists_sql, id, ctx.company_id());
    return st.step();
  });
  std::set<std::int64_t> before;
  auto st =
      conn.query(std::string("SELECT ") + column + " FROM " + table + " WHERE card_id = ?", ref.id);
  while (st.step()) before.insert(st.i64(0));
  const std::set<std::int64_t> after(ids.begin(), ids.end());
  // Falls back to "#" plus the id when the name query finds no row.
  auto name = [&](std::int64_t id) {
    auto n = conn.query(name_sql, id);
    return n.step() ? n.text(0) : std::string("#") + std::to_string(id);
  };
  json added = json::array(), removed = json::array();
  for (auto id : after)
    if (!before.contains(id)) {
      conn.exec(std::string("INSERT INTO ") + table + " (card_id, " + column + ") VALUES (?, ?)",
                ref.id, id);
      added.push_back(name(id));
    }
  for (auto id : before)
    if (!after.contains(id)) {
      conn.exec(std::string("DELETE FROM ") + table + " WHERE card_id = ? AND " + column + " = ?",
                ref.id, id);
      removed.push_back(name(id));
    }
  if (!added.empty() || !removed.empty()) {
    log_card(conn, ref.id, ctx.user_id(), action, {{"added", added}, {"removed", removed}});
    touch_board(conn, ref.board_id);
  }
  tx.commit();
  publish_card(ctx, ref.board_id, "updated", ref.id, card_summary(conn, ref.id));
  return Response::json({{"success", true}});
}

// Only users with an unsuspended membership in the caller's company can be assigned; the history
// shows first and last name.
Response set_assignees(Context& ctx) {
  return replace_links(
      ctx, "board_card_assignees", "user_id", "user_ids", "user-ids", "assignees-changed",
      "SELECT trim(first_name || ' ' || last_name) FROM users WHERE id = ?",
      "SELECT 1 FROM memberships WHERE user_id = ? AND company_id = ? AND is_suspended = 0");
}

// Customers must belong to the caller's company; the history shows their sort_name.
Response set_customers(Context& ctx) {
  return replace_links(ctx, "board_card_customers", "customer_id", "customer_ids", "customer-ids",
                       "customers-changed", "SELECT sort_name FROM customers WHERE id = ?",
                       "SELECT 1 FROM customers WHERE id = ? AND company_id = ?");
}

}  // namespace

// Card routes are keyed by {cardId} alone; card_param ties each one to the caller's company, while
// add checks its section's board itself.
void install_card_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.post("companies/boards/sections/{sectionId}/cards/add", company("boards", "create"), add);
  r.get("companies/boards/cards/{cardId}", company("boards", "view"), read);
  r.put("companies/boards/cards/{cardId}/update", company("boards", "edit"), update);
  r.put("companies/boards/cards/{cardId}/move", company("boards", "edit"), move);
  r.del("companies/boards/cards/{cardId}/delete", company("boards", "delete"), remove);
  r.get("companies/boards/cards/{cardId}/logs", company("boards", "view"), logs);
  r.put("companies/boards/cards/{cardId}/assignees", company("boards", "edit"), set_assignees);
  r.put("companies/boards/cards/{cardId}/customers", company("boards", "edit"), set_customers);
}

}  // namespace kelvane::boards
