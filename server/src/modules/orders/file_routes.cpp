// Files of an order. The browser sends each file to the temporary upload first and then
// attaches it here by its uuid (a small file may also come as multipart directly). Files
// live under the uploads folder, outside the served web root, under generated names, and
// are served only to members of the order's company.
#include <filesystem>
#include <fstream>
#include <set>

#include "core/auth/auth.hpp"
#include "core/files/multipart.hpp"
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

const std::set<std::string> kImageTypes = {"avif", "bmp", "gif",  "jpeg",
                                           "jpg",  "png", "tiff", "webp"};
const std::set<std::string> kDocumentTypes = {"pdf", "doc",  "docx", "xls", "xlsx", "odt",
                                              "ods", "txt",  "csv",  "dxf", "dwg",  "zip",
                                              "rtf", "step", "stp",  "svg"};

std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  auto ext = http::to_lower(name.substr(dot + 1));
  if (ext.size() > 10 ||
      ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
    return "";
  return ext;
}

// The first bytes must match what the extension claims for pictures and PDFs.
bool content_matches(const std::string& ext, std::string_view head) {
  auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (ext == "png") return starts("\x89PNG");
  if (ext == "jpg" || ext == "jpeg") return starts("\xFF\xD8\xFF");
  if (ext == "gif") return starts("GIF8");
  if (ext == "webp") return starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP";
  if (ext == "pdf") return starts("%PDF");
  if (ext == "bmp") return starts("BM");
  return true;
}

std::string mime_of(const std::string& ext) {
  static const std::map<std::string, std::string> types = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},   {"webp", "image/webp"}, {"bmp", "image/bmp"},
      {"tiff", "image/tiff"}, {"avif", "image/avif"}, {"pdf", "application/pdf"},
      {"txt", "text/plain"},  {"csv", "text/csv"},    {"svg", "image/svg+xml"}};
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

fs::path files_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "orders";
}

struct Incoming {
  std::string original_name, ext;
  fs::path source;        // a temporary upload to move, or empty
  std::string_view data;  // multipart data, when no source
  std::int64_t size = 0;
};

void check_file(const App& app, const std::string& collection, Incoming& f, std::string_view head) {
  if (f.ext.empty() || !(kImageTypes.count(f.ext) || kDocumentTypes.count(f.ext)))
    throw ApiError::field("files", "file-type-not-allowed");
  if (collection == "order_images" && !kImageTypes.count(f.ext))
    throw ApiError::field("files", "file-type-not-allowed");
  if (!content_matches(f.ext, head)) throw ApiError::field("files", "file-content-mismatch");
  if (f.size <= 0) throw ApiError::field("files", "file-is-empty");
  if (f.size > static_cast<std::int64_t>(app.settings.max_upload_mb) * 1024 * 1024)
    throw ApiError::field("files", "file-too-large", 413);
}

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
  if (collection != "order_files" && collection != "order_images")
    throw ApiError::field("collection", "collection-invalid");
  for (const auto& uuid : uuids) {
    // Only the caller's own temporary uploads can be attached.
    auto st = conn.query(
        "SELECT stored_name, original_name, size FROM temporary_uploads WHERE uuid = ? AND user_id "
        "= ?",
        uuid, ctx.user_id());
    if (!st.step()) throw ApiError::field("uploads", "upload-not-found");
    incoming.push_back({st.text(1),
                        extension_of(st.text(1)),
                        fs::path(ctx.app.uploads_dir()) / "tmp" / st.text(0),
                        {},
                        st.i64(2)});
  }
  if (incoming.empty()) throw ApiError::field("files", "file-is-required");
  for (auto& f : incoming) {
    std::string head;
    if (f.source.empty()) {
      head = std::string(f.data.substr(0, 16));
    } else {
      std::ifstream in(f.source, std::ios::binary);
      head.resize(16);
      in.read(head.data(), 16);
      head.resize(static_cast<std::size_t>(in.gcount()));
    }
    check_file(ctx.app, collection, f, head);
  }
  fs::create_directories(files_dir(ctx.app));
  std::vector<fs::path> written;
  db::Transaction tx(conn);
  try {
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      auto& f = incoming[i];
      const auto stored = auth::random_token().substr(0, 32) + "." + f.ext;
      const auto target = files_dir(ctx.app) / stored;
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
    for (const auto& uuid : uuids) conn.exec("DELETE FROM temporary_uploads WHERE uuid = ?", uuid);
    tx.commit();
  } catch (...) {
    std::error_code ec;
    for (const auto& p : written) fs::remove(p, ec);
    throw;
  }
  for (const auto& f : incoming) {
    std::error_code ec;
    if (!f.source.empty()) fs::remove(f.source, ec);
  }
  publish_order_event(ctx, id, "file.added", title);
  return Response::json(order_json(conn, ctx.company_id(), id), 201);
}

Response download(Context& ctx) {
  const auto id = ctx.id_param("orderId", "order-not-found");
  const auto file = ctx.id_param("fileId", "file-not-found");
  auto st = ctx.db().query(
      "SELECT stored_name, original_name, collection, content_type FROM order_files"
      " WHERE id = ? AND order_id = ? AND company_id = ?",
      file, id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("file-not-found");
  const bool picture = st.text(2) == "order_images" && st.text(3) != "image/svg+xml";
  auto res = http::file_response((files_dir(ctx.app) / st.text(0)).string(), !picture, st.text(1));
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

void install_file_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.post("companies/orders/{orderId}/files", company("orders", "edit"), upload);
  r.get("companies/orders/{orderId}/files/{fileId}", company("orders", "view"), download);
  r.del("companies/orders/{orderId}/files/{fileId}", company("orders", "edit"), remove);
}

}  // namespace kelvane::orders
