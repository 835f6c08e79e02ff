// Files on tickets: pictures ("images") and other files ("attachments"), uploaded as
// multipart, served only to the members of the ticket's company who may view boards.
#include "boards.hpp"
#include "core/db/db.hpp"
#include "core/http/dispatch.hpp"

namespace kelvane::boards {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Response;

// Relative path with no leading slash, matching the route template in install_media_routes.
std::string media_url(std::int64_t card_id, std::int64_t media_id) {
  return "companies/boards/cards/" + std::to_string(card_id) + "/media/" + std::to_string(media_id);
}

// Validates the card and the multipart body before opening a transaction. The collection defaults
// to "attachments". If anything fails after files are written to disk, those files are deleted and
// the error is thrown again, so no orphan files stay for rows that were rolled back. The event is
// published only after commit.
Response upload(Context& ctx) {
  const auto card = card_param(ctx);
  auto multipart = files::read_multipart(ctx);
  if (!multipart) throw ApiError::bad_request("multipart-body-expected");
  const auto collection = multipart->field("collection").value_or("attachments");
  if (collection != "images" && collection != "attachments")
    throw ApiError::field("collection", "collection-invalid");
  if (multipart->files.empty()) throw ApiError::field("files", "file-is-required");
  auto& conn = ctx.db();
  std::vector<std::string> stored;
  try {
    db::Transaction tx(conn);
    // Repeats the company check inside the transaction, so the insert does not go ahead for a card
    // removed after the first lookup.
    card_in_company(ctx, card.id);
    stored = attach_files(ctx, card, std::nullopt, collection, multipart->files);
    json names = json::array();
    // The history records the client's original names in full, while board_media stores only the
    // first 255 bytes.
    for (const auto& f : multipart->files) names.push_back(f.original_name);
    log_card(conn, card.id, ctx.user_id(), "media-uploaded", {{"files", names}});
    touch_board(conn, card.board_id);
    tx.commit();
  } catch (...) {
    files::remove_stored(media_dir(ctx.app), stored);
    throw;
  }
  // Publishes a fresh summary so listeners see the new image and attachment counts.
  publish_card(ctx, card.board_id, "updated", card.id, card_summary(conn, card.id));
  return Response::json({{"success", true}}, 201);
}

Response download(Context& ctx) {
  const auto card = card_param(ctx);
  const auto media = ctx.id_param("mediaId", "media-not-found");
  auto st = ctx.db().query(
      "SELECT stored_name, file_name, collection, content_type FROM board_media WHERE id = ? AND "
      "card_id = ?",
      media, card.id);
  if (!st.step()) throw ApiError::not_found("media-not-found");
  // Only files in the images collection that are not SVG count as pictures; the negation of this
  // flag is passed to file_response.
  const bool picture = st.text(2) == "images" && st.text(3) != "image/svg+xml";
  auto res = http::file_response((media_dir(ctx.app) / st.text(0)).string(), !picture, st.text(1));
  // Every download gets a sandboxed policy that loads nothing, and may be cached privately for 300
  // seconds.
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("Cache-Control", "private, max-age=300");
  return res;
}

// The row is deleted and logged inside the transaction. The stored file is removed from disk only
// after commit, so a transaction that fails leaves both the file and the row in place.
Response remove(Context& ctx) {
  const auto card = card_param(ctx);
  const auto media = ctx.id_param("mediaId", "media-not-found");
  auto& conn = ctx.db();
  std::string stored, name;
  {
    db::Transaction tx(conn);
    auto st =
        conn.query("SELECT stored_name, file_name FROM board_media WHERE id = ? AND card_id = ?",
                   media, card.id);
    if (!st.step()) throw ApiError::not_found("media-not-found");
    stored = st.text(0);
    name = st.text(1);
    conn.exec("DELETE FROM board_media WHERE id = ?", media);
    log_card(conn, card.id, ctx.user_id(), "media-deleted", {{"file", name}});
    touch_board(conn, card.board_id);
    tx.commit();
  }
  files::remove_stored(media_dir(ctx.app), {stored});
  publish_card(ctx, card.board_id, "updated", card.id, card_summary(conn, card.id));
  return Response::json({{"success", true}});
}

}  // namespace

// Board files are stored in a "boards" folder under the app's uploads directory.
fs::path media_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "boards";
}

// Every file is checked before any is stored. stored[i] is read as the stored name of incoming[i],
// so store_all's result must follow the input order. Rows are inserted through ctx.db() without a
// transaction of their own; upload wraps this call in one.
std::vector<std::string> attach_files(Context& ctx, const CardRef& card,
                                      std::optional<std::int64_t> comment_id,
                                      const std::string& collection,
                                      const std::vector<files::Incoming>& incoming) {
  for (const auto& f : incoming) files::check_incoming(ctx.app, f, collection == "images");
  auto stored = files::store_all(media_dir(ctx.app), incoming);
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    const auto& f = incoming[i];
    // Comment files go to "images" when they are pictures.
    const auto kind =
        comment_id ? (files::is_image_extension(f.ext) ? "images" : "attachments") : collection;
    ctx.db().exec(
        "INSERT INTO board_media (company_id, card_id, comment_id, collection, file_name,"
        " stored_name, content_type, size, uploaded_by, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        ctx.company_id(), card.id, comment_id, std::string(kind), f.original_name.substr(0, 255),
        stored[i], files::mime_of(f.ext), f.size, ctx.user_id(), db::now());
  }
  return stored;
}

// The fragment is pasted into the SQL text, so it must be a fixed string with exactly one
// placeholder, which is bound to id; for example "card_id = ?".
std::vector<std::string> stored_media(db::Connection& conn, const std::string& condition,
                                      std::int64_t id) {
  std::vector<std::string> out;
  auto st = conn.query("SELECT stored_name FROM board_media WHERE " + condition, id);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

// "comment_id IS ?" matches NULL when comment_id is std::nullopt, which selects only card-level
// files. An empty collection turns off the collection filter. thumb_url repeats url for images and
// is null for anything else.
json media_json(db::Connection& conn, std::int64_t card_id, std::optional<std::int64_t> comment_id,
                const std::string& collection) {
  json out = json::array();
  auto st = conn.query(
      "SELECT id, file_name, size, collection FROM board_media WHERE card_id = ? AND comment_id IS "
      "?"
      " AND (? = '' OR collection = ?) ORDER BY id",
      card_id, comment_id, collection, collection);
  while (st.step()) {
    const auto url = media_url(card_id, st.i64(0));
    out.push_back({{"id", st.i64(0)},
                   {"file_name", st.text(1)},
                   {"size", st.i64(2)},
                   {"collection", st.text(3)},
                   {"url", url},
                   {"thumb_url", st.text(3) == "images" ? json(url) : json(nullptr)}});
  }
  return out;
}

// Upload requires the boards "create" permission, download "view" and delete "delete", all checked
// within the caller's company.
void install_media_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string media = "companies/boards/cards/{cardId}/media";
  r.post(media, company("boards", "create"), upload);
  r.get(media + "/{mediaId}", company("boards", "view"), download);
  r.del(media + "/{mediaId}", company("boards", "delete"), remove);
}

}  // namespace kelvane::boards
