// Sections of a board: add, edit, reorder (the whole id list), delete with their
// tickets or moving them to another section.
#include <algorithm>
#include <cctype>
#include <set>

#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/http/records.hpp"
#include "core/text/fold.hpp"

namespace kelvane::boards {
namespace {

using http::ApiError;
using http::Response;

// Validated body shared by add and edit. color holds six hex digits with any leading '#' removed,
// or is empty when the client sent no colour, null or an empty string; edit then writes that empty
// value over the old colour.
struct SectionInput {
  std::string title;
  std::optional<std::string> color;
};

// Collects every field error before throwing, so title and colour problems come back together.
// Tracing two colours: "#abc" becomes "abc" with size 3, giving color-must-be-6-characters;
// "#GGGGGG" becomes "GGGGGG" with size 6 but not hex, giving color-must-be-a-valid-hex-code.
SectionInput read_section(const json& body) {
  if (!body.is_object()) throw ApiError::bad_request("invalid-body");
  http::FieldErrors errors;
  SectionInput in;
  auto t = body.find("title");
  if (t != body.end() && !t->is_null() && !t->is_string())
    errors.add("title", "title-must-be-a-string");
  else {
    // A missing or null title stays empty and is reported as required. The title is trimmed before
    // the checks, so "   " is also refused, and its length is counted with utf8_length rather than
    // in bytes.
    if (t != body.end() && t->is_string()) in.title = text::trim(t->get<std::string>());
    if (in.title.empty())
      errors.add("title", "title-is-required");
    else if (text::utf8_length(in.title) > kTitleMax)
      errors.add("title", "title-exceeds-maximum-length");
  }
  auto c = body.find("color");
  if (c != body.end() && !c->is_null()) {
    if (!c->is_string()) {
      errors.add("color", "color-must-be-a-string");
    } else {
      std::string v = c->get<std::string>();
      if (!v.empty() && v[0] == '#') v.erase(0, 1);
      if (!v.empty()) {
        // The lambda takes unsigned char so isxdigit is defined for bytes above 127. The letter
        // case of the digits is kept as sent.
        const bool hex = v.size() == 6 && std::all_of(v.begin(), v.end(), [](unsigned char x) {
                           return std::isxdigit(x) != 0;
                         });
        if (!hex)
          errors.add("color", v.size() != 6 ? "color-must-be-6-characters"
                                            : "color-must-be-a-valid-hex-code");
        else
          in.color = v;
      }
    }
  }
  errors.throw_if_any();
  return in;
}

// Answers 404 both for a missing section and for one that belongs to a different board, so ids
// cannot reach across boards. Callers run it inside their transaction, after board_in_company.
std::int64_t section_in_board(db::Connection& conn, std::int64_t board_id,
                              std::int64_t section_id) {
  auto st = conn.query("SELECT 1 FROM board_sections WHERE id = ? AND board_id = ?", section_id,
                       board_id);
  if (!st.step()) throw ApiError::not_found("section-not-found");
  return section_id;
}

// The result of step() is not checked; callers pass an id they have just inserted or verified.
// cards is always an empty array in this reply.
json section_json(db::Connection& conn, std::int64_t id) {
  auto st = conn.query("SELECT id, title, color FROM board_sections WHERE id = ?", id);
  st.step();
  auto color = st.opt_text(2);
  return {{"id", st.i64(0)},
          {"title", st.text(1)},
          {"color", color ? json(*color) : json(nullptr)},
          {"cards", json::array()}};
}

Response add(Context& ctx) {
  const auto board = ctx.id_param("boardId", "board-not-found");
  const auto in = read_section(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, board);
  // The new position is MAX(position)+1 for this board, computed in the same statement inside the
  // transaction. The first section of a board gets 1; with positions 1, 2 and 4 the new one gets
  // 5.
  conn.exec(
      "INSERT INTO board_sections (board_id, title, color, position) VALUES (?, ?, ?,"
      " (SELECT coalesce(MAX(position), 0) + 1 FROM board_sections WHERE board_id = ?))",
      board, in.title, in.color, board);
  // Read straight after the insert, before any other statement runs on this connection.
  const auto id = conn.last_insert_id();
  touch_board(conn, board);
  tx.commit();
  return Response::json(section_json(conn, id), 201);
}

Response edit(Context& ctx) {
  const auto board = ctx.id_param("boardId", "board-not-found");
  const auto section = ctx.id_param("sectionId", "section-not-found");
  const auto in = read_section(ctx.body());
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, board);
  section_in_board(conn, board, section);
  conn.exec("UPDATE board_sections SET title = ?, color = ? WHERE id = ?", in.title, in.color,
            section);
  touch_board(conn, board);
  tx.commit();
  return Response::json(section_json(conn, section));
}

// The list must name every section of the board exactly once: a list read before
// someone added or removed a section is refused rather than applied in part.
Response reorder(Context& ctx) {
  const auto board = ctx.id_param("boardId", "board-not-found");
  const json body = ctx.body();
  std::vector<std::int64_t> ids;
  // A body that is not an object, has no section_ids, or has a non-array there, is refused with
  // the same field error.
  auto list = body.is_object() ? body.find("section_ids") : body.end();
  if (!body.is_object() || list == body.end() || !list->is_array())
    throw ApiError::field("section_ids", "section-ids-must-be-an-array");
  for (const auto& v : *list) {
    std::optional<std::int64_t> id;
    if (v.is_number_integer())
      id = v.get<std::int64_t>();
    else if (v.is_string())
      id = http::parse_id(v.get<std::string>());
    // Entries may be integers or id strings. An unparsable, zero or negative entry gets the same
    // mismatch code as a wrong set of ids.
    if (!id || *id <= 0) throw ApiError::field("section_ids", "section-ids-mismatch");
    ids.push_back(*id);
  }
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, board);
  std::set<std::int64_t> current;
  auto st = conn.query("SELECT id FROM board_sections WHERE board_id = ?", board);
  while (st.step()) current.insert(st.i64(0));
  const std::set<std::int64_t> sent(ids.begin(), ids.end());
  // Comparing sets catches unknown and missing ids, and the size check catches duplicates.
  // Example: the board has {3,5} and the client sends [3,3,5]; the set {3,5} has size 2 against a
  // list size of 3, so the request is refused.
  if (sent.size() != ids.size() || sent != current)
    throw ApiError::field("section_ids", "section-ids-mismatch");
  // Positions are rewritten densely from 1 in list order, which also closes any gaps left by
  // earlier deletes.
  int pos = 1;
  for (auto id : ids) conn.exec("UPDATE board_sections SET position = ? WHERE id = ?", pos++, id);
  touch_board(conn, board);
  tx.commit();
  return Response::json({{"success", true}});
}

Response remove(Context& ctx) {
  const auto board = ctx.id_param("boardId", "board-not-found");
  const auto section = ctx.id_param("sectionId", "section-not-found");
  // An empty body skips JSON parsing, and a non-object body counts as empty, so a plain DELETE
  // falls back to the query string.
  json body = ctx.req.body.empty() ? json::object() : ctx.body();
  if (!body.is_object()) body = json::object();
  // The client may send the choice in the query string of a DELETE as well.
  std::string action = body.value("card_action", std::string());
  if (action.empty()) action = ctx.req.query_param("card_action");
  std::optional<std::int64_t> target;
  // The body value wins only when the key is present and non-null. A present value of another
  // type, such as a boolean, leaves target empty instead of falling through to the query string,
  // and a "move" then fails with target-section-id-is-required.
  if (auto t = body.find("target_section_id"); t != body.end() && !t->is_null())
    target = t->is_number_integer() ? std::optional(t->get<std::int64_t>())
             : t->is_string()       ? http::parse_id(t->get<std::string>())
                                    : std::nullopt;
  else if (const auto& q = ctx.req.query_param("target_section_id"); !q.empty())
    target = http::parse_id(q);
  // Validated before the transaction opens, so an invalid action does no database work.
  if (action.empty()) action = "delete";
  if (action != "delete" && action != "move")
    throw ApiError::field("card_action", "card-action-invalid-value");

  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, board);
  section_in_board(conn, board, section);
  std::vector<std::pair<std::int64_t, json>> moved;
  std::vector<std::string> stored;
  if (action == "move") {
    if (!target) throw ApiError::field("target_section_id", "target-section-id-is-required");
    if (*target == section) throw ApiError::field("target_section_id", "target-section-id-invalid");
    auto t =
        conn.query("SELECT 1 FROM board_sections WHERE id = ? AND board_id = ?", *target, board);
    if (!t.step()) throw ApiError::field("target_section_id", "target-section-id-not-found");
    // Keep their order, after the target's last card.
    std::vector<std::int64_t> cards;
    auto c =
        conn.query("SELECT id FROM board_cards WHERE section_id = ? ORDER BY rank, id", section);
    while (c.step()) cards.push_back(c.i64(0));
    // Moved cards continue after the target's highest rank R, at R+step, R+2·step and so on, in
    // their old order. An empty target starts at kRankStep.
    auto rank = rank_after_last(conn, *target);
    for (auto id : cards) {
      conn.exec("UPDATE board_cards SET section_id = ?, rank = ? WHERE id = ?", *target, rank, id);
      rank += kRankStep;
    }
    // The section is deleted only after its cards have been moved out; otherwise the cascade on
    // board_cards.section_id would delete them.
    conn.exec("DELETE FROM board_sections WHERE id = ?", section);
    // Summaries are built after the move, so the events carry the new section and rank.
    for (auto id : cards) moved.emplace_back(id, card_summary(conn, id));
  } else {
    std::vector<std::int64_t> cards;
    auto c = conn.query("SELECT id FROM board_cards WHERE section_id = ?", section);
    while (c.step()) cards.push_back(c.i64(0));
    // Stored file names are collected before the delete, because the cascade through board_cards
    // removes the board_media rows that hold them.
    stored =
        stored_media(conn, "card_id IN (SELECT id FROM board_cards WHERE section_id = ?)", section);
    conn.exec("DELETE FROM board_sections WHERE id = ?", section);
    // A null summary marks the card as deleted for the publish loop below.
    for (auto id : cards) moved.emplace_back(id, nullptr);
  }
  touch_board(conn, board);
  tx.commit();
  // Files are removed and events are published only after commit, so a rolled-back delete keeps
  // its files and sends no events. Each card gets one "moved" or "deleted" event.
  files::remove_stored(media_dir(ctx.app), stored);
  for (auto& [id, card] : moved)
    publish_card(ctx, board, card.is_null() ? "deleted" : "moved", id, card);
  return Response::json({{"success", true}});
}

}  // namespace

// Adding a section needs the boards "create" permission, reordering and editing need "edit", and
// deleting needs "delete". All are checked by the company guard before the handler runs.
void install_section_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.post("companies/boards/{boardId}/sections", company("boards", "create"), add);
  r.put("companies/boards/{boardId}/sections/reorder", company("boards", "edit"), reorder);
  r.put("companies/boards/{boardId}/sections/{sectionId}", company("boards", "edit"), edit);
  r.del("companies/boards/{boardId}/sections/{sectionId}", company("boards", "delete"), remove);
}

}  // namespace kelvane::boards
