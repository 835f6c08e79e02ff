// Files and notes of a quote. Files arrive as multipart or as the caller's own temporary
// uploads (by uuid), are checked by type and first bytes, live under generated names
// outside the web root, and are served only to members of the quote's company. Notes are
// rich text, sanitised on save.
#include <filesystem>

#include "core/files/stored_files.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/validate.hpp"
#include "quote_events.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// The character and byte limits given to rich_text for the notes.
constexpr std::size_t kNotesMaxChars = 15'000;
constexpr std::size_t kNotesMaxBytes = 200'000;

// Stored files live in a "quotes" folder under the app's upload directory.
fs::path files_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "quotes";
}

// Pictures are shown in the page; anything else (and SVG, which may carry script) downloads.
bool is_picture(const std::string& content_type) {
  // rfind with position 0 tests for a prefix: "image/png" is a picture, "image/svg+xml" and
  // "application/pdf" are not.
  return content_type.rfind("image/", 0) == 0 && content_type != "image/svg+xml";
}

std::int64_t quote_param(Context& ctx) {
  // The quote is checked against the caller's company before any file is read or stored.
  const auto id = ctx.id_param("quoteId", "quote-not-found");
  check_quote(ctx.db(), ctx.company_id(), id);
  return id;
}

Response upload(Context& ctx) {
  const auto id = quote_param(ctx);
  std::string collection = "quote_files";
  std::vector<files::Incoming> incoming;
  std::vector<std::string> uuids;
  // Files come either as multipart parts or, in a JSON body, as uuids of earlier temporary
  // uploads. Either form may name the collection.
  if (auto multipart = files::read_multipart(ctx)) {
    incoming = multipart->files;
    collection = multipart->field("collection").value_or(collection);
  } else {
    const auto body = ctx.body();
    if (body.contains("collection") && body["collection"].is_string())
      collection = body["collection"].get<std::string>();
    if (body.contains("uploads") && body["uploads"].is_array())
      for (const auto& u : body["uploads"])
        if (u.is_string()) uuids.push_back(http::to_lower(u.get<std::string>()));
  }
  // Only two collections exist. quote_images passes true to check_incoming.
  if (collection != "quote_files" && collection != "quote_images")
    throw ApiError::field("collection", "collection-invalid");
  auto& conn = ctx.db();
  for (const auto& uuid : uuids) {
    // Only the caller's own temporary uploads can be attached.
    auto upload = files::own_temporary_upload(ctx, uuid);
    // One unknown uuid rejects the whole request before anything is stored.
    if (!upload) throw ApiError::field("uploads", "upload-not-found");
    incoming.push_back(std::move(*upload));
  }
  if (incoming.empty()) throw ApiError::field("files", "file-is-required");
  // Every file is checked before any is stored, so one bad file rejects the whole batch.
  for (const auto& f : incoming) files::check_incoming(ctx.app, f, collection == "quote_images");
  const auto dir = files_dir(ctx.app);
  // stored[i] holds the generated name for incoming[i]. The insert loop relies on this pairing.
  const auto stored = files::store_all(dir, incoming);
  // If any insert or the commit throws, the files already written to disk are removed before the
  // error goes on, so the disk matches the table.
  try {
    db::Transaction tx(conn);
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      const auto& f = incoming[i];
      conn.exec(
          "INSERT INTO quote_files (company_id, quote_id, collection, original_name, stored_name,"
          " content_type, size, uploaded_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          ctx.company_id(), id, collection, f.original_name.substr(0, 255), stored[i],
          files::mime_of(f.ext), f.size, ctx.user_id(), db::now());
    }
    // The used temporary uploads are deleted in the same transaction as the inserts.
    for (const auto& uuid : uuids) conn.exec("DELETE FROM temporary_uploads WHERE uuid = ?", uuid);
    tx.commit();
  } catch (...) {
    files::remove_stored(dir, stored);
    throw;
  }
  // Source files are removed only after the commit. Failures are ignored through the error_code.
  for (const auto& f : incoming) {
    std::error_code ec;
    if (!f.source.empty()) fs::remove(f.source, ec);
  }
  publish_quote_event(ctx, id, "quote.files-changed");
  return Response::json(quote_json(conn, ctx.company_id(), id), 201);
}

Response download(Context& ctx) {
  const auto id = quote_param(ctx);
  const auto file = ctx.id_param("fileId", "file-not-found");
  // Matching on the quote and the company as well means a file id from another quote answers
  // file-not-found.
  auto st = ctx.db().query(
      "SELECT stored_name, original_name, content_type FROM quote_files"
      " WHERE id = ? AND quote_id = ? AND company_id = ?",
      file, id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("file-not-found");
  const bool picture = is_picture(st.text(2));
  // The second argument is true for anything that is not a picture, so those are sent as downloads
  // under their original name.
  auto res = http::file_response((files_dir(ctx.app) / st.text(0)).string(), !picture, st.text(1));
  // Served content may not load anything and runs sandboxed, even when it is an HTML or script
  // file.
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("Cache-Control", "private, max-age=300");
  return res;
}

Response remove(Context& ctx) {
  const auto id = quote_param(ctx);
  const auto file = ctx.id_param("fileId", "file-not-found");
  auto& conn = ctx.db();
  std::string stored;
  {
    // The row is deleted and committed first. The disk file is removed only afterwards, so a
    // failed delete leaves the file in place.
    db::Transaction tx(conn);
    auto st = conn.query(
        "SELECT stored_name FROM quote_files WHERE id = ? AND quote_id = ? AND company_id = ?",
        file, id, ctx.company_id());
    if (!st.step()) throw ApiError::not_found("file-not-found");
    stored = st.text(0);
    conn.exec("DELETE FROM quote_files WHERE id = ?", file);
    tx.commit();
  }
  files::remove_stored(files_dir(ctx.app), {stored});
  publish_quote_event(ctx, id, "quote.files-changed");
  return Response::empty(204);
}

Response update_notes(Context& ctx) {
  const auto id = quote_param(ctx);
  const auto body = ctx.body();
  http::FieldReader in(body, "quote");
  // The notes may come back as no value, which the answer gives as null.
  const auto notes = in.rich_text("notes", kNotesMaxChars, kNotesMaxBytes);
  in.throw_if_any();
  auto& conn = ctx.db();
  // The company condition repeats check_quote's scope on the write itself.
  conn.exec("UPDATE quotes SET notes = ?, updated_at = ? WHERE id = ? AND company_id = ?", notes,
            db::now(), id, ctx.company_id());
  publish_quote_event(ctx, id, "quote.notes-changed");
  return Response::json({{"notes", notes ? json(*notes) : json(nullptr)}});
}

}  // namespace

json quote_files_json(db::Connection& conn, std::int64_t quote_id) {
  json out = json::array();
  auto st = conn.query(
      "SELECT id, original_name, size, content_type, collection FROM quote_files"
      " WHERE quote_id = ? ORDER BY id",
      quote_id);
  while (st.step()) {
    // The URL matches the download route installed below, relative to the API root.
    const auto url =
        "companies/quotes/" + std::to_string(quote_id) + "/files/" + std::to_string(st.i64(0));
    out.push_back({{"id", st.i64(0)},
                   {"file_name", st.text(1)},
                   {"size", st.i64(2)},
                   {"content_type", st.text(3)},
                   {"collection", st.text(4)},
                   {"is_image", is_picture(st.text(3))},
                   {"url", url}});
  }
  return out;
}

void install_file_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  // Uploading, deleting and editing notes need quotes:edit. Downloading needs only quotes:view.
  r.post("companies/quotes/{quoteId}/files", company("quotes", "edit"), upload);
  r.get("companies/quotes/{quoteId}/files/{fileId}", company("quotes", "view"), download);
  r.del("companies/quotes/{quoteId}/files/{fileId}", company("quotes", "edit"), remove);
  r.put("companies/quotes/{quoteId}/notes", company("quotes", "edit"), update_notes);
}

}  // namespace kelvane::quotes
