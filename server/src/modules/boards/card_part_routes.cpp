// Parts of a ticket: comments (only their author edits or deletes them) and
// checklists with their items. Every nested id is checked to hang on the card named
// in the path, and the card on the caller's company.
#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/text/fold.hpp"

namespace kelvane::boards {
namespace {

using http::ApiError;
using http::Response;

// The comment text (and files) of a JSON or multipart body.
struct CommentInput {
  // Trimmed text with control characters stripped; it may be empty when the comment carries files,
  // but never when both are empty.
  std::string text;
  std::vector<files::Incoming> files;
};

// A multipart request takes its text from the "body" field and keeps its files. Any other request
// reads the JSON "body", where a missing or null value counts as no text and a non-string is
// rejected. The 5000 limit is counted in UTF-8 code points, not bytes.
CommentInput comment_input(Context& ctx) {
  CommentInput in;
  std::optional<std::string> body;
  if (auto multipart = files::read_multipart(ctx)) {
    body = multipart->field("body");
    in.files = multipart->files;
  } else {
    const json j = ctx.body();
    if (auto it = j.find("body"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) throw ApiError::field("body", "comment-body-must-be-a-string");
      body = it->get<std::string>();
    }
  }
  // A missing body becomes the empty string, which only passes the next check when files came with
  // it.
  in.text = body ? text::trim(*body) : std::string();
  text::strip_controls(in.text);
  // A comment may be only files.
  if (in.text.empty() && in.files.empty())
    throw ApiError::field("body", "comment-body-is-required");
  if (text::utf8_length(in.text) > kCommentMax)
    throw ApiError::field("body", "comment-body-exceeds-maximum-length");
  return in;
}

// Used for edits, which change text only: a body holding only files passes comment_input but is
// rejected here, and any files sent are ignored.
std::string comment_body(Context& ctx) {
  auto in = comment_input(ctx);
  if (in.text.empty()) throw ApiError::field("body", "comment-body-is-required");
  return in.text;
}

// Shortens text for the history entry to 80 code points plus "…". It walks lead bytes: below 0x80
// is one byte, below 0xE0 two, below 0xF0 three, otherwise four. For example, 81 ASCII characters
// stop at i = 80, giving the first 80 bytes and the ellipsis.
std::string excerpt(const std::string& s) {
  if (text::utf8_length(s) <= 80) return s;
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < 80) {
    const auto c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return s.substr(0, i) + "…";
}

// The comment of the path on the path's card; its author's id.
std::optional<std::int64_t> comment_author(Context& ctx, const CardRef& card,
                                           std::int64_t comment_id) {
  // Matching on card_id too makes a comment that exists on another card answer 404, not 403.
  auto st = ctx.db().query("SELECT user_id FROM board_comments WHERE id = ? AND card_id = ?",
                           comment_id, card.id);
  if (!st.step()) throw ApiError::not_found("comment-not-found");
  return st.opt_i64(0);
}

// Only marks board activity; callers that also want viewers told call publish after commit.
void after_change(Context& ctx, const CardRef& card) {
  touch_board(ctx.db(), card.board_id);
}

// Sends the card's board summary as "updated"; called only after commit so viewers never see a
// rolled-back change.
void publish(Context& ctx, const CardRef& card) {
  publish_card(ctx, card.board_id, "updated", card.id, card_summary(ctx.db(), card.id));
}

// The input is parsed before the transaction. Inside it, card_in_company re-checks the card, then
// the comment row, its files and the history entry are written together.
Response add_comment(Context& ctx) {
  const auto card = card_param(ctx);
  const auto in = comment_input(ctx);
  auto& conn = ctx.db();
  std::vector<std::string> stored;
  std::int64_t id = 0;
  try {
    db::Transaction tx(conn);
    card_in_company(ctx, card.id);
    const auto now = db::now();
    conn.exec(
        "INSERT INTO board_comments (card_id, user_id, body, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?)",
        card.id, ctx.user_id(), in.text, now, now);
    id = conn.last_insert_id();
    // Files hang on the new comment id; the collection is left empty rather than "images".
    if (!in.files.empty()) stored = attach_files(ctx, card, id, "", in.files);
    log_card(conn, card.id, ctx.user_id(), "comment-added", {{"excerpt", excerpt(in.text)}});
    after_change(ctx, card);
    tx.commit();
  } catch (...) {
    files::remove_stored(media_dir(ctx.app), stored);
    throw;
  }
  // Kept outside the try, so a failure here cannot delete files of a comment that has already
  // committed.
  publish(ctx, card);
  return Response::json({{"success", true}, {"id", id}}, 201);
}

// Validates the new text before opening the transaction. A comment not on the path's card answers
// 404; one written by someone else answers 403.
Response edit_comment(Context& ctx) {
  const auto card = card_param(ctx);
  const auto comment = ctx.id_param("commentId", "comment-not-found");
  const auto text = comment_body(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  if (comment_author(ctx, card, comment) != ctx.user_id())
    throw ApiError::forbidden("comment-not-yours");
  conn.exec("UPDATE board_comments SET body = ?, updated_at = ? WHERE id = ?", text, db::now(),
            comment);
  after_change(ctx, card);
  tx.commit();
  return Response::json({{"success", true}});
}

// The file names are read before the delete inside the transaction, and the files are removed from
// disk only after commit, so a rollback leaves them in place.
Response delete_comment(Context& ctx) {
  const auto card = card_param(ctx);
  const auto comment = ctx.id_param("commentId", "comment-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  if (comment_author(ctx, card, comment) != ctx.user_id())
    throw ApiError::forbidden("comment-not-yours");
  const auto stored = stored_media(conn, "comment_id = ?", comment);
  conn.exec("DELETE FROM board_comments WHERE id = ?", comment);
  after_change(ctx, card);
  tx.commit();
  files::remove_stored(media_dir(ctx.app), stored);
  publish(ctx, card);
  return Response::json({{"success", true}});
}

// Shared by checklists and their items. The prefix builds the error code, e.g. "checklist-item"
// gives "checklist-item-title-is-required". A missing, null or whitespace-only title is required,
// a non-string is rejected, and more than 255 code points is too long.
std::string required_title(Context& ctx, const std::string& code_prefix) {
  const json body = ctx.body();
  auto it = body.find("title");
  if (it == body.end() || it->is_null())
    throw ApiError::field("title", code_prefix + "-title-is-required");
  if (!it->is_string()) throw ApiError::field("title", code_prefix + "-title-must-be-a-string");
  auto title = text::trim(it->get<std::string>());
  if (title.empty()) throw ApiError::field("title", code_prefix + "-title-is-required");
  if (text::utf8_length(title) > kTitleMax)
    throw ApiError::field("title", code_prefix + "-title-exceeds-maximum-length");
  return title;
}

// The checklist in the path must belong to the path's card, else 404. Callers run it inside their
// transaction.
std::int64_t checklist_of(Context& ctx, const CardRef& card) {
  const auto id = ctx.id_param("checklistId", "checklist-not-found");
  auto st =
      ctx.db().query("SELECT 1 FROM board_checklists WHERE id = ? AND card_id = ?", id, card.id);
  if (!st.step()) throw ApiError::not_found("checklist-not-found");
  return id;
}

// The item must belong to the checklist already tied to the card, which completes the chain card →
// checklist → item.
std::int64_t item_of(Context& ctx, std::int64_t checklist) {
  const auto id = ctx.id_param("itemId", "checklist-item-not-found");
  auto st = ctx.db().query("SELECT 1 FROM board_checklist_items WHERE id = ? AND checklist_id = ?",
                           id, checklist);
  if (!st.step()) throw ApiError::not_found("checklist-item-not-found");
  return id;
}

// Inserts a checklist with its title and a history entry, re-checking the card's company inside
// the transaction.
Response add_checklist(Context& ctx) {
  const auto card = card_param(ctx);
  const auto title = required_title(ctx, "checklist");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  card_in_company(ctx, card.id);
  conn.exec("INSERT INTO board_checklists (card_id, title) VALUES (?, ?)", card.id, title);
  const auto id = conn.last_insert_id();
  log_card(conn, card.id, ctx.user_id(), "checklist-added", {{"title", title}});
  after_change(ctx, card);
  tx.commit();
  publish(ctx, card);
  return Response::json({{"success", true}, {"id", id}}, 201);
}

// Writes no history entry, unlike adding.
Response delete_checklist(Context& ctx) {
  const auto card = card_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto checklist = checklist_of(ctx, card);
  conn.exec("DELETE FROM board_checklists WHERE id = ?", checklist);
  after_change(ctx, card);
  tx.commit();
  publish(ctx, card);
  return Response::json({{"success", true}});
}

// Answers the new item itself rather than a success flag; is_completed is reported as false
// without reading the row back.
Response add_item(Context& ctx) {
  const auto card = card_param(ctx);
  const auto title = required_title(ctx, "checklist-item");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto checklist = checklist_of(ctx, card);
  conn.exec("INSERT INTO board_checklist_items (checklist_id, title) VALUES (?, ?)", checklist,
            title);
  const auto id = conn.last_insert_id();
  log_card(conn, card.id, ctx.user_id(), "checklist-item-added", {{"title", title}});
  after_change(ctx, card);
  tx.commit();
  return Response::json({{"id", id}, {"title", title}, {"is_completed", false}}, 201);
}

// Ticks an item; a `title` renames it (the client's draft row keeps typing into it).
Response edit_item(Context& ctx) {
  // is_completed accepts a boolean or the integers 0 and 1: 1 gives true, while 2 or the string
  // "true" is an error. A "title" key, even a null one, goes through full title validation.
  const auto card = card_param(ctx);
  const json body = ctx.body();
  std::optional<bool> done;
  if (auto it = body.find("is_completed"); it != body.end() && !it->is_null()) {
    if (it->is_boolean())
      done = it->get<bool>();
    else if (it->is_number_integer() && (it->get<int>() == 0 || it->get<int>() == 1))
      done = it->get<int>() == 1;
    else
      throw ApiError::field("is_completed", "checklist-item-is-completed-must-be-boolean");
  }
  std::optional<std::string> title;
  if (body.contains("title")) title = required_title(ctx, "checklist-item");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto checklist = checklist_of(ctx, card);
  const auto item = item_of(ctx, checklist);
  // Either update may be absent; with neither, the board is still touched and success is returned.
  if (done)
    conn.exec("UPDATE board_checklist_items SET is_completed = ? WHERE id = ?", *done, item);
  if (title) conn.exec("UPDATE board_checklist_items SET title = ? WHERE id = ?", *title, item);
  after_change(ctx, card);
  tx.commit();
  return Response::json({{"success", true}});
}

// item_of runs after checklist_of, so the item is checked against a checklist already tied to the
// card.
Response delete_item(Context& ctx) {
  const auto card = card_param(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto checklist = checklist_of(ctx, card);
  conn.exec("DELETE FROM board_checklist_items WHERE id = ?", item_of(ctx, checklist));
  after_change(ctx, card);
  tx.commit();
  return Response::json({{"success", true}});
}

}  // namespace

// Every route sits under the card path, so card_param can resolve {cardId}. Each guard names the
// "boards" permission its action needs.
void install_card_part_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string card = "companies/boards/cards/{cardId}";
  r.post(card + "/comments", company("boards", "create"), add_comment);
  r.put(card + "/comments/{commentId}", company("boards", "edit"), edit_comment);
  r.del(card + "/comments/{commentId}", company("boards", "delete"), delete_comment);
  r.post(card + "/checklists", company("boards", "create"), add_checklist);
  r.del(card + "/checklists/{checklistId}", company("boards", "delete"), delete_checklist);
  r.post(card + "/checklists/{checklistId}/items", company("boards", "create"), add_item);
  r.put(card + "/checklists/{checklistId}/items/{itemId}", company("boards", "edit"), edit_item);
  r.del(card + "/checklists/{checklistId}/items/{itemId}", company("boards", "delete"),
        delete_item);
}

}  // namespace kelvane::boards
