// Files of an order. The browser sends each file to the temporary upload first and then
// attaches it here by its uuid (a small file may also come as multipart directly). Files
// live under the uploads folder, outside the served web root, under generated names, and
// are served only to members of the order's company.
#include <filesystem>
#include <fstream>
#include <set>

#include "core/auth/auth.hpp"
#include "core/files/multipart.hpp"
#include "core/files/stored_files.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/validate.hpp"
#include "order_routes.hpp"
#include "order_store.hpp"

namespace kelvane::orders {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// Upload, download and remove all build paths from this folder, so changing it leaves earlier
// stored names unreachable.
fs::path files_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "orders";
}

using files::extension_of;
using files::Incoming;
using files::mime_of;

// Accepts either multipart parts (named files[], files or file and carrying a filename, plus an
// optional collection field) or a JSON body listing temporary-upload uuids, lowercased before
// lookup.
Response upload(Context& ctx) {
  const auto id = ctx.id_param("orderId", "order-not-found");
  auto& conn = ctx.db();
  const auto title = order_title(conn, ctx.company_id(), id);
  std::string collection = "order_files";
  std::vector<Incoming> incoming;
  std::vector<std::string> uuids;
  const auto& type = ctx.req.header("content-type");
  std::optional<std::vector<files::Part>> parts;
  if (type.rfind("multipart/", 0) == 0) {
    parts = files::parse_multipart(type, ctx.req.body);
    if (!parts) throw ApiError::bad_request("multipart-body-expected");
    for (const auto& p : *parts) {
      if ((p.name == "files[]" || p.name == "files" || p.name == "file") && p.filename)
        incoming.push_back({*p.filename,
                            extension_of(*p.filename),
                            {},
                            p.data,
                            static_cast<std::int64_t>(p.data.size())});
      else if (p.name == "collection")
        collection = std::string(p.data);
    }
  } else {
    const auto body = ctx.body();
    if (body.contains("collection") && body["collection"].is_string())
      collection = body["collection"].get<std::string>();
    if (body.contains("uploads") && body["uploads"].is_array())
      for (const auto& u : body["uploads"])
        if (u.is_string()) uuids.push_back(http::to_lower(u.get<std::string>()));
  }
  // Only the two values allowed by the order_files CHECK constraint are accepted.
  if (collection != "order_files" && collection != "order_images")
    throw ApiError::field("collection", "collection-invalid");
  for (const auto& uuid : uuids) {
    // Only the caller's own temporary uploads can be attached.
    auto upload = files::own_temporary_upload(ctx, uuid);
    // A single unknown uuid rejects the whole request before any file is written.
    if (!upload) throw ApiError::field("uploads", "upload-not-found");
    incoming.push_back(std::move(*upload));
  }
  if (incoming.empty()) throw ApiError::field("files", "file-is-required");
  // Each file is checked before anything touches disk. Image rules apply only to order_images.
  for (const auto& f : incoming) files::check_incoming(ctx.app, f, collection == "order_images");
  fs::create_directories(files_dir(ctx.app));
  std::vector<fs::path> written;
  db::Transaction tx(conn);
  try {
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      auto& f = incoming[i];
      // A random 32-character name plus the extension, so the stored name never comes from the
      // client.
      const auto stored = auth::random_token().substr(0, 32) + "." + f.ext;
      const auto target = files_dir(ctx.app) / stored;
      // An empty source means the bytes came in memory from multipart. Otherwise the temporary
      // upload's file is copied.
      if (f.source.empty()) {
        std::ofstream out(target, std::ios::binary);
        out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
        if (!out.flush()) throw std::runtime_error("cannot write order file");
      } else {
        fs::copy_file(f.source, target);
      }
      written.push_back(target);
      conn.exec(
          "INSERT INTO order_files (company_id, order_id, collection, original_name, stored_name,"
          " content_type, size, uploaded_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          ctx.company_id(), id, collection, f.original_name.substr(0, 255), stored, mime_of(f.ext),
          f.size, ctx.user_id(), db::now());
    }
    // Temporary-upload rows are deleted in the same transaction as the new rows.
    for (const auto& uuid : uuids) conn.exec("DELETE FROM temporary_uploads WHERE uuid = ?", uuid);
    tx.commit();
  } catch (...) {
    std::error_code ec;
    for (const auto& p : written) fs::remove(p, ec);
    throw;
  }
  // The temporary source files are removed only after the commit. Errors are ignored.
  for (const auto& f : incoming) {
    std::error_code ec;
    if (!f.source.empty()) fs::remove(f.source, ec);
  }
  // The event goes out only after the files are committed.
  publish_order_event(ctx, id, "file.added", title);
  return Response::json(order_json(conn, ctx.company_id(), id), 201);
}

Response download(Context& ctx) {
  const auto id = ctx.id_param("orderId", "order-not-found");
  const auto file = ctx.id_param("fileId", "file-not-found");
  // Filtering by order and company makes a file id from another order or company answer 404.
  auto st = ctx.db().query(
      "SELECT stored_name, original_name, collection, content_type FROM order_files"
      " WHERE id = ? AND order_id = ? AND company_id = ?",
      file, id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("file-not-found");
  // Only order_images that are not SVG count as pictures. The negation is passed to
  // http::file_response together with the original name.
  const bool picture = st.text(2) == "order_images" && st.text(3) != "image/svg+xml";
  auto res = http::file_response((files_dir(ctx.app) / st.text(0)).string(), !picture, st.text(1));
  // The sandboxing CSP applies to every served file, pictures included.
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("Cache-Control", "private, max-age=300");
  return res;
}

Response remove(Context& ctx) {
  const auto id = ctx.id_param("orderId", "order-not-found");
  const auto file = ctx.id_param("fileId", "file-not-found");
  auto& conn = ctx.db();
  const auto title = order_title(conn, ctx.company_id(), id);
  std::string stored;
  {
    db::Transaction tx(conn);
    // The row is read and deleted in one transaction, and the disk file is removed only after the
    // commit. A failed removal is ignored.
    auto st = conn.query(
        "SELECT stored_name FROM order_files WHERE id = ? AND order_id = ? AND company_id = ?",
        file, id, ctx.company_id());
    if (!st.step()) throw ApiError::not_found("file-not-found");
    stored = st.text(0);
    conn.exec("DELETE FROM order_files WHERE id = ?", file);
    tx.commit();
  }
  std::error_code ec;
  fs::remove(files_dir(ctx.app) / stored, ec);
  publish_order_event(ctx, id, "file.deleted", title);
  return Response::empty(204);
}

}  // namespace

// Upload and delete need orders/edit. Download needs orders/view.
void install_file_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.post("companies/orders/{orderId}/files", company("orders", "edit"), upload);
  r.get("companies/orders/{orderId}/files/{fileId}", company("orders", "view"), download);
  r.del("companies/orders/{orderId}/files/{fileId}", company("orders", "edit"), remove);
}

}  // namespace kelvane::orders
