// Loaders, the JSON of cards and sections, history entries and live events.
#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/live/publisher.hpp"

namespace kelvane::boards {
namespace {

// Turns a nullable text column into a JSON string, or into JSON null when the column is NULL, so a
// missing value is sent as null rather than as an empty string.
json opt_text(const db::Stmt& st, int col) {
  auto v = st.opt_text(col);
  return v ? json(*v) : json(nullptr);
}

// The summary columns; every card read goes through this one statement shape.
constexpr const char* kSummarySelect =
    "SELECT c.id, b.slug || '-' || c.number, c.section_id, c.rank, c.title, c.label, c.priority,"
    " c.color, c.due_date, c.due_date IS NOT NULL AND c.due_date < date('now', 'localtime'),"
    " c.is_flagged, c.description IS NOT NULL AND c.description <> '',"
    " (SELECT COUNT(*) FROM board_comments WHERE card_id = c.id),"
    " (SELECT COUNT(*) FROM board_checklists WHERE card_id = c.id), c.board_id,"
    " (SELECT COUNT(*) FROM board_media WHERE card_id = c.id AND collection = 'images'),"
    " (SELECT COUNT(*) FROM board_media WHERE card_id = c.id AND collection = 'attachments')"
    " FROM board_cards c JOIN boards b ON b.id = c.board_id ";

// Reads the current row of a statement built from kSummarySelect, so every column index here must
// match that SELECT list; for example board_id is column 14 although it is selected late. It runs
// two more queries per card, one for assignees and one for customers, so building a board's
// summaries costs two extra queries per card.
json summary_of(db::Connection& conn, const db::Stmt& st) {
  const auto id = st.i64(0);
  json assignees = json::array(), customers = json::array();
  // Each assignee's name is first and last name joined by a space and then trimmed, so a blank
  // part leaves no stray space; the list is ordered by last name, then first name.
  auto a = conn.query(
      "SELECT u.id, trim(u.first_name || ' ' || u.last_name) FROM board_card_assignees x"
      " JOIN users u ON u.id = x.user_id WHERE x.card_id = ? ORDER BY u.last_name, u.first_name",
      id);
  while (a.step()) assignees.push_back({{"id", a.i64(0)}, {"name", a.text(1)}});
  // Customers are ordered by sort_name without regard to case.
  auto c = conn.query(
      "SELECT k.id, k.sort_name FROM board_card_customers x JOIN customers k ON k.id = "
      "x.customer_id WHERE x.card_id = ? ORDER BY k.sort_name COLLATE NOCASE",
      id);
  while (c.step()) customers.push_back({{"id", c.i64(0)}, {"name", c.text(1)}});
  // The key joins the board slug and the card number, so slug "WAR" with number 7 gives "WAR-7".
  // "order" carries the card's rank, and is_overdue comes from SQL comparing due_date with today's
  // local date.
  return {{"id", id},
          {"key", st.text(1)},
          {"board_id", st.i64(14)},
          {"board_section_id", st.i64(2)},
          {"order", st.i64(3)},
          {"title", st.text(4)},
          {"label", opt_text(st, 5)},
          {"priority", opt_text(st, 6)},
          {"color", opt_text(st, 7)},
          {"due_date", opt_text(st, 8)},
          {"is_overdue", st.boolean(9)},
          {"is_flagged", st.boolean(10)},
          {"has_description", st.boolean(11)},
          {"assignees_list", assignees},
          {"customers_list", customers},
          {"comments_count", st.i64(12)},
          {"checklists_count", st.i64(13)},
          {"images_count", st.i64(15)},
          {"attachments_count", st.i64(16)}};
}

}  // namespace

// Throws not_found both when the board does not exist and when it belongs to another company, so
// the two cases look the same to the caller. On success it returns the id unchanged.
std::int64_t board_in_company(Context& ctx, std::int64_t board_id) {
  auto st = ctx.db().query("SELECT 1 FROM boards WHERE id = ? AND company_id = ?", board_id,
                           ctx.company_id());
  if (!st.step()) throw http::ApiError::not_found("board-not-found");
  return board_id;
}

// Performs the same company check for a card and returns its id, board and section in that order.
CardRef card_in_company(Context& ctx, std::int64_t card_id) {
  auto st = ctx.db().query(
      "SELECT id, board_id, section_id FROM board_cards WHERE id = ? AND company_id = ?", card_id,
      ctx.company_id());
  if (!st.step()) throw http::ApiError::not_found("card-not-found");
  return {st.i64(0), st.i64(1), st.i64(2)};
}

// Reads the cardId route parameter and then applies the company check from card_in_company.
CardRef card_param(Context& ctx) {
  return card_in_company(ctx, ctx.id_param("cardId", "card-not-found"));
}

// Returns JSON null instead of throwing when no card has this id.
json card_summary(db::Connection& conn, std::int64_t card_id) {
  auto st = conn.query(std::string(kSummarySelect) + "WHERE c.id = ?", card_id);
  if (!st.step()) return nullptr;
  return summary_of(conn, st);
}

// Works in two passes. It first loads the board's sections in position order and records where
// each one sits in the array. It then loads all cards of the board in rank order and appends each
// card to its section, so cards inside a section keep rank-then-id order.
json board_sections(db::Connection& conn, std::int64_t board_id) {
  json sections = json::array();
  std::map<std::int64_t, std::size_t> index;
  auto s = conn.query(
      "SELECT id, title, color FROM board_sections WHERE board_id = ? ORDER BY position, id",
      board_id);
  while (s.step()) {
    // Maps a section id to its array position; for example, sections 40 and 41 map to 0 and 1.
    index[s.i64(0)] = sections.size();
    sections.push_back({{"id", s.i64(0)},
                        {"title", s.text(1)},
                        {"color", opt_text(s, 2)},
                        {"cards", json::array()}});
  }
  auto c = conn.query(std::string(kSummarySelect) + "WHERE c.board_id = ? ORDER BY c.rank, c.id",
                      board_id);
  while (c.step()) {
    auto it = index.find(c.i64(2));
    // A card whose section_id is not one of this board's sections is left out without an error.
    if (it != index.end()) sections[it->second]["cards"].push_back(summary_of(conn, c));
  }
  return sections;
}

// Builds on card_summary and then adds the description, comments, checklists and files. It expects
// the card to exist.
json card_detail(db::Connection& conn, std::int64_t card_id) {
  json card = card_summary(conn, card_id);
  auto d = conn.query("SELECT description FROM board_cards WHERE id = ?", card_id);
  // The result of step is not checked; the card is assumed to exist because card_summary has
  // already found it.
  d.step();
  card["description"] = opt_text(d, 0);
  // Copies the two lists under the field names the detail view uses, and keeps the _list fields as
  // well.
  card["assignees"] = card["assignees_list"];
  card["customers"] = card["customers_list"];
  json comments = json::array();
  // Comments are listed newest first. The LEFT JOIN keeps comments whose user row is missing, and
  // coalesce turns missing name parts into empty strings.
  auto cm = conn.query(
      "SELECT m.id, m.body, m.user_id, trim(coalesce(u.first_name, '') || ' ' ||"
      " coalesce(u.last_name, '')), m.created_at, m.updated_at FROM board_comments m"
      " LEFT JOIN users u ON u.id = m.user_id WHERE m.card_id = ? ORDER BY m.id DESC",
      card_id);
  while (cm.step()) {
    comments.push_back(
        {{"id", cm.i64(0)},
         {"body", cm.text(1)},
         {"user", cm.is_null(2) ? json(nullptr) : json{{"id", cm.i64(2)}, {"name", cm.text(3)}}},
         {"created_at", db::iso_time(cm.i64(4))},
         {"updated_at", db::iso_time(cm.i64(5))},
         {"media", media_json(conn, card_id, cm.i64(0), "")}});
  }
  card["comments"] = comments;
  json checklists = json::array();
  auto cl =
      conn.query("SELECT id, title FROM board_checklists WHERE card_id = ? ORDER BY id", card_id);
  while (cl.step()) {
    json items = json::array();
    // Runs one query per checklist to load its items in id order.
    auto it = conn.query(
        "SELECT id, title, is_completed FROM board_checklist_items WHERE checklist_id = ?"
        " ORDER BY id",
        cl.i64(0));
    while (it.step())
      items.push_back({{"id", it.i64(0)}, {"title", it.text(1)}, {"is_completed", it.boolean(2)}});
    checklists.push_back({{"id", cl.i64(0)}, {"title", cl.text(1)}, {"items", items}});
  }
  card["checklists"] = checklists;
  // std::nullopt matches only files with no comment_id, so files attached to comments stay out of
  // these two lists.
  card["images"] = media_json(conn, card_id, std::nullopt, "images");
  card["attachments"] = media_json(conn, card_id, std::nullopt, "attachments");
  // Always an empty array.
  card["item_assignments"] = json::array();
  return card;
}

// Adds one history row for the card. The properties are stored as JSON text, the time is the
// current time, and an empty user_id is written as NULL.
void log_card(db::Connection& conn, std::int64_t card_id, std::optional<std::int64_t> user_id,
              const std::string& action, const json& properties) {
  conn.exec(
      "INSERT INTO board_card_logs (card_id, user_id, action, properties, created_at)"
      " VALUES (?, ?, ?, ?, ?)",
      card_id, user_id, action, properties.dump(), db::now());
}

// Sets the board's updated_at to now; the dashboard orders its recent boards by this column.
void touch_board(db::Connection& conn, std::int64_t board_id) {
  conn.exec("UPDATE boards SET updated_at = ? WHERE id = ?", db::now(), board_id);
}

// Sends a card_updated event on the board's live channel. The event carries the action, the card
// id and the card JSON given by the caller.
void publish_card(Context& ctx, std::int64_t board_id, const std::string& action,
                  std::int64_t card_id, const json& card) {
  ctx.publish(live::channels::board(board_id), std::string(live::events::card_updated),
              {{"action", action}, {"card_id", card_id}, {"card", card}});
}

}  // namespace kelvane::boards
