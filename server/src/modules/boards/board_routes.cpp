// Boards: the list with recent and favourite boards, key suggestions, create, edit,
// delete, favourites and the ticket-key resolver.
#include <algorithm>
#include <cctype>

#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/http/records.hpp"
#include "core/live/channel_access.hpp"
#include "core/text/fold.hpp"

namespace kelvane::boards {
namespace {

using http::ApiError;
using http::Response;

// Exactly six characters, each a hex digit in either case. read_board upper-cases the colour
// afterwards.
bool is_hex6(const std::string& s) {
  return s.size() == 6 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Checks both current slugs and slug history. except drops one board from both checks, so a board
// can keep or take back its own old slug. With no except, "id IS NOT NULL" holds for every row, so
// nothing is excluded.
bool slug_taken(db::Connection& conn, std::int64_t company_id, const std::string& slug,
                std::optional<std::int64_t> except) {
  auto st = conn.query(
      "SELECT 1 FROM boards WHERE company_id = ? AND slug = ? AND id IS NOT ?"
      " UNION ALL SELECT 1 FROM board_slug_history WHERE company_id = ? AND slug = ?"
      " AND board_id IS NOT ?",
      company_id, slug, except, company_id, slug, except);
  return st.step();
}

// The trimmed, validated fields of a create or update form.
struct BoardInput {
  std::string title, slug, description, color;
};

// A string field: absent or null reads as empty; another type is "<field>-must-be-a-string".
std::string string_field(const json& body, const char* field, http::FieldErrors& errors,
                         bool& wrong_type) {
  // Reset on every call, so the caller's flag describes only the field just read.
  wrong_type = false;
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_string()) {
    errors.add(field, std::string(field) + "-must-be-a-string");
    wrong_type = true;
    return {};
  }
  return text::trim(it->get<std::string>());
}

// Collects the errors of every field and throws them together. board_id is passed through so the
// slug check ignores the board being edited.
BoardInput read_board(Context& ctx, std::optional<std::int64_t> board_id) {
  const json body = ctx.body();
  if (!body.is_object()) throw ApiError::bad_request("invalid-body");
  http::FieldErrors errors;
  BoardInput in;
  bool wrong = false;
  in.title = string_field(body, "title", errors, wrong);
  if (!wrong) {
    if (in.title.empty())
      errors.add("title", "title-is-required");
    else if (text::utf8_length(in.title) > kTitleMax)
      errors.add("title", "title-exceeds-maximum-length");
  }
  in.description = string_field(body, "description", errors, wrong);
  if (!wrong && text::utf8_length(in.description) > kBoardDescriptionMax)
    errors.add("description", "description-exceeds-maximum-length");
  in.color = string_field(body, "color", errors, wrong);
  if (!wrong) {
    // An empty colour defaults to CECECE. The upper-casing below turns e.g. "a1b2c3" into
    // "A1B2C3".
    if (in.color.empty())
      in.color = "CECECE";
    else if (in.color.size() != 6)
      errors.add("color", "color-must-be-6-characters");
    else if (!is_hex6(in.color))
      errors.add("color", "color-must-be-a-valid-hex-code");
    std::transform(in.color.begin(), in.color.end(), in.color.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
  }
  in.slug = string_field(body, "slug", errors, wrong);
  // Unlike the colour, the slug is not upper-cased: "abc" fails as slug-must-be-3-letters. The
  // database is queried only for a slug that is already well formed.
  if (!wrong) {
    if (in.slug.empty())
      errors.add("slug", "slug-is-required");
    else if (in.slug.size() != 3 || !std::all_of(in.slug.begin(), in.slug.end(),
                                                 [](char c) { return c >= 'A' && c <= 'Z'; }))
      errors.add("slug", "slug-must-be-3-letters");
    else if (slug_taken(ctx.db(), ctx.company_id(), in.slug, board_id))
      errors.add("slug", "slug-already-taken");
  }
  errors.throw_if_any();
  return in;
}

// Three letters from the title ("Blaty kuchenne" → "BLA"), then the first free variant.
std::string suggest_slug(db::Connection& conn, std::int64_t company_id, const std::string& title,
                         std::optional<std::int64_t> except) {
  // Only a–z letters of the folded title are kept, upper-cased. A title with no such letter gives
  // "". A one-letter title "Q" is padded to "QXX".
  std::string letters;
  for (char c : text::fold_text(title))
    if (c >= 'a' && c <= 'z') letters += char(c - 'a' + 'A');
  if (letters.empty()) return "";
  while (letters.size() < 3) letters += 'X';
  std::string base = letters.substr(0, 3);
  // If the three-letter base is free it is used. Otherwise the first letter is kept and the second
  // and third are taken from the title's letters followed by A–Z. For title letters "BLATY", the
  // first tries are "BBB", "BBL", "BBA". "" is returned only when every pair is taken.
  if (!slug_taken(conn, company_id, base, except)) return base;
  // Keep the first letter, try the title's other letters, then every letter.
  std::string pool = letters + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char b : pool)
    for (char c : pool) {
      std::string s{base[0], b, c};
      if (!slug_taken(conn, company_id, s, except)) return s;
    }
  return "";
}

// Expects st to be positioned on a row in kBoardSelect's column order. It runs one extra counts
// query per board, and ?1 binds the board id to all five subqueries.
json board_json(db::Connection& conn, const db::Stmt& st) {
  const auto id = st.i64(0);
  auto c = conn.query(
      "SELECT (SELECT COUNT(*) FROM board_cards WHERE board_id = ?1),"
      " (SELECT COUNT(*) FROM board_sections WHERE board_id = ?1),"
      " (SELECT COUNT(DISTINCT section_id) FROM board_cards WHERE board_id = ?1),"
      " (SELECT COUNT(DISTINCT a.user_id) FROM board_card_assignees a JOIN board_cards c"
      "   ON c.id = a.card_id WHERE c.board_id = ?1),"
      " (SELECT COUNT(*) FROM board_cards WHERE board_id = ?1 AND is_flagged = 1)",
      id);
  // An aggregate-only SELECT always yields exactly one row.
  c.step();
  return {{"id", id},
          {"title", st.text(1)},
          {"slug", st.text(2)},
          {"description", st.text(3)},
          {"color", st.text(4)},
          {"updated_at", db::iso_time(st.i64(5))},
          {"is_favorite", st.boolean(6)},
          {"cards_count", c.i64(0)},
          {"sections_count", c.i64(1)},
          {"active_sections_count", c.i64(2)},
          {"assignees_count", c.i64(3)},
          {"flagged_cards_count", c.i64(4)}};
}

// The first placeholder is the user for the favourite flag. Callers bind ctx.user_id() before the
// parameters of their own WHERE.
constexpr const char* kBoardSelect =
    "SELECT b.id, b.title, b.slug, b.description, b.color, b.updated_at,"
    " EXISTS (SELECT 1 FROM board_favorites f WHERE f.board_id = b.id AND f.user_id = ?)"
    " FROM boards b ";

// Returns every board of the company, sorted case-insensitively by title, plus the favourites
// among them. It also returns up to four most recently visited boards and company-wide totals.
Response list(Context& ctx) {
  auto& conn = ctx.db();
  json all = json::array(), favorites = json::array(), recent = json::array();
  auto st = conn.query(
      std::string(kBoardSelect) + "WHERE b.company_id = ? ORDER BY b.title COLLATE NOCASE, b.id",
      ctx.user_id(), ctx.company_id());
  std::map<std::int64_t, json> by_id;
  while (st.step()) {
    json b = board_json(conn, st);
    by_id[b["id"].get<std::int64_t>()] = b;
    if (b["is_favorite"].get<bool>()) favorites.push_back(b);
    all.push_back(std::move(b));
  }
  auto v = conn.query(
      "SELECT v.board_id FROM board_visits v JOIN boards b ON b.id = v.board_id"
      " WHERE v.user_id = ? AND b.company_id = ? ORDER BY v.visited_at DESC LIMIT 4",
      ctx.user_id(), ctx.company_id());
  // Recent entries reuse the JSON already built for "all". A visited id missing from by_id is
  // skipped.
  while (v.step())
    if (auto it = by_id.find(v.i64(0)); it != by_id.end()) recent.push_back(it->second);
  auto s = conn.query(
      "SELECT (SELECT COUNT(*) FROM boards WHERE company_id = ?1),"
      " (SELECT COUNT(*) FROM board_cards WHERE company_id = ?1),"
      " (SELECT COUNT(*) FROM board_cards WHERE company_id = ?1 AND is_flagged = 1),"
      " (SELECT COUNT(DISTINCT a.user_id) FROM board_card_assignees a JOIN board_cards c"
      "   ON c.id = a.card_id WHERE c.company_id = ?1)",
      ctx.company_id());
  s.step();
  return Response::json(
      {{"recent", recent},
       {"favorites", favorites},
       {"all", all},
       {"summary",
        {{"boards", s.i64(0)}, {"cards", s.i64(1)}, {"flagged", s.i64(2)}, {"people", s.i64(3)}}}});
}

// Scoped to the current company, so an id from another company answers board-not-found.
json one_board(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query(std::string(kBoardSelect) + "WHERE b.id = ? AND b.company_id = ?",
                           ctx.user_id(), id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("board-not-found");
  return board_json(ctx.db(), st);
}

// With board_id given, that board's own current and former slugs do not count as taken.
Response slug_suggestion(Context& ctx) {
  std::optional<std::int64_t> except;
  if (const auto& b = ctx.req.query_param("board_id"); !b.empty()) except = http::parse_id(b);
  return Response::json({{"slug", suggest_slug(ctx.db(), ctx.company_id(),
                                               text::trim(ctx.req.query_param("title")), except)}});
}

// Every new board starts with the usual three sections.
void add_default_sections(db::Connection& conn, std::int64_t board_id) {
  // Sections get positions 1, 2 and 3 in this order.
  int pos = 1;
  for (const char* t : {"Do zrobienia", "W trakcie", "Gotowe"})
    conn.exec(
        "INSERT INTO board_sections (board_id, title, color, position) VALUES (?, ?, NULL, ?)",
        board_id, t, pos++);
}

// The form is read inside the transaction, so the slug check and the insert are part of it. The
// answer is built by one_board after commit, with status 201.
Response create(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto in = read_board(ctx, std::nullopt);
  const auto now = db::now();
  conn.exec(
      "INSERT INTO boards (company_id, title, slug, description, color, created_by, created_at,"
      " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), in.title, in.slug, in.description, in.color, ctx.user_id(), now, now);
  const auto id = conn.last_insert_id();
  add_default_sections(conn, id);
  tx.commit();
  return Response::json(one_board(ctx, id), 201);
}

// On a slug change, the old slug goes into the history and the new one is removed from it. For
// example, BLA renamed to KUC records BLA. Renaming back to BLA records KUC and drops the BLA
// entry.
Response update(Context& ctx) {
  const auto id = ctx.id_param("boardId", "board-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, id);
  const auto in = read_board(ctx, id);
  auto old = conn.query("SELECT slug FROM boards WHERE id = ?", id);
  old.step();
  const auto old_slug = old.text(0);
  if (old_slug != in.slug) {
    // Links to tickets under the old key keep working.
    conn.exec(
        "INSERT OR REPLACE INTO board_slug_history (company_id, slug, board_id) VALUES (?, ?, ?)",
        ctx.company_id(), old_slug, id);
    conn.exec("DELETE FROM board_slug_history WHERE company_id = ? AND slug = ?", ctx.company_id(),
              in.slug);
  }
  conn.exec(
      "UPDATE boards SET title = ?, slug = ?, description = ?, color = ?, updated_at = ?"
      " WHERE id = ?",
      in.title, in.slug, in.description, in.color, db::now(), id);
  tx.commit();
  return Response::json(one_board(ctx, id));
}

// The list of stored media is collected before the delete. The files are removed only after
// commit.
Response remove(Context& ctx) {
  const auto id = ctx.id_param("boardId", "board-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, id);
  const auto stored =
      stored_media(conn, "card_id IN (SELECT id FROM board_cards WHERE board_id = ?)", id);
  conn.exec("DELETE FROM boards WHERE id = ?", id);
  tx.commit();
  files::remove_stored(media_dir(ctx.app), stored);
  return Response::json({{"success", true}});
}

// Deletes the favourite if it exists, otherwise inserts it. The answer reads the resulting state
// back through one_board.
Response toggle_favorite(Context& ctx) {
  const auto id = ctx.id_param("boardId", "board-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  board_in_company(ctx, id);
  if (conn.exec("DELETE FROM board_favorites WHERE board_id = ? AND user_id = ?", id,
                ctx.user_id()) == 0)
    conn.exec("INSERT INTO board_favorites (board_id, user_id) VALUES (?, ?)", id, ctx.user_id());
  tx.commit();
  return Response::json({{"success", true}, {"is_favorite", one_board(ctx, id)["is_favorite"]}});
}

// "bla-12" → the ticket of board BLA (or a board that was called BLA) numbered 12.
Response resolve_key(Context& ctx) {
  std::string key = ctx.param("key");
  const auto dash = key.rfind('-');
  if (dash == std::string::npos || dash == 0) throw ApiError::not_found("card-not-found");
  std::string slug = key.substr(0, dash);
  std::transform(slug.begin(), slug.end(), slug.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  const auto number = http::parse_id(key.substr(dash + 1));
  if (!number) throw ApiError::not_found("card-not-found");
  // coalesce prefers a board currently using the slug over the history. The answer's key uses the
  // current slug, so after BLA was renamed to KUC, "bla-12" answers "KUC-12".
  auto st = ctx.db().query(
      "SELECT c.board_id, b.slug || '-' || c.number FROM board_cards c JOIN boards b"
      " ON b.id = c.board_id WHERE c.company_id = ?1 AND c.number = ?2 AND c.board_id = coalesce("
      " (SELECT id FROM boards WHERE company_id = ?1 AND slug = ?3),"
      " (SELECT board_id FROM board_slug_history WHERE company_id = ?1 AND slug = ?3))",
      ctx.company_id(), *number, slug);
  if (!st.step()) throw ApiError::not_found("card-not-found");
  return Response::json({{"board_id", st.i64(0)}, {"key", st.text(1)}});
}

Response with_sections(Context& ctx) {
  const auto id = ctx.id_param("boardId", "board-not-found");
  // Loaded first, so an unknown board answers 404 before any visit is recorded.
  auto board = one_board(ctx, id);
  auto& conn = ctx.db();
  // Remembered for the "recent" group of the list.
  conn.exec(
      "INSERT INTO board_visits (board_id, user_id, visited_at) VALUES (?, ?, ?)"
      " ON CONFLICT (board_id, user_id) DO UPDATE SET visited_at = excluded.visited_at",
      id, ctx.user_id(), db::now());
  board["sections"] = board_sections(conn, id);
  return Response::json(board);
}

// Lists the company's members who are not suspended, ordered by last name, then first name, then
// id.
Response assignable_users(Context& ctx) {
  json out = json::array();
  auto st = ctx.db().query(
      "SELECT u.id, u.first_name, u.last_name FROM memberships m JOIN users u ON u.id = m.user_id"
      " WHERE m.company_id = ? AND m.is_suspended = 0"
      " ORDER BY u.last_name COLLATE NOCASE, u.first_name COLLATE NOCASE, u.id",
      ctx.company_id());
  while (st.step())
    out.push_back({{"id", st.i64(0)}, {"first_name", st.text(1)}, {"last_name", st.text(2)}});
  return Response::json({{"results", out}});
}

}  // namespace

// The board channel resolver answers false for an unknown board and for a member without access or
// with suspended access. Otherwise it allows only when the boards/view permission decides allow.
void install_board_routes(App& app) {
  // A board's channel: active members of its company who may view boards.
  live::channel_access().set_resolver(
      live::ChannelKind::board, [](db::Connection& conn, std::int64_t user, std::int64_t board) {
        auto st = conn.query("SELECT company_id FROM boards WHERE id = ?", board);
        if (!st.step()) return false;
        auto access = auth::company_access(conn, user, st.i64(0));
        return access && !access->is_suspended &&
               auth::decide(*access, {"boards", "view"}, false) == auth::Decision::allow;
      });
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/boards", company("boards", "view"), list);
  r.get("companies/boards/slug-suggestion", company("boards", "view"), slug_suggestion);
  r.get("companies/boards/assignable-users", company("boards", "view"), assignable_users);
  r.post("companies/boards/create", company("boards", "create"), create);
  r.put("companies/boards/{boardId}/update", company("boards", "edit"), update);
  r.del("companies/boards/{boardId}", company("boards", "delete"), remove);
  r.put("companies/boards/{boardId}/favorite", company("boards", "view"), toggle_favorite);
  r.get("companies/boards/tickets/{key}", company("boards", "view"), resolve_key);
  r.get("companies/boards/{boardId}/sections", company("boards", "view"), with_sections);
}

}  // namespace kelvane::boards
