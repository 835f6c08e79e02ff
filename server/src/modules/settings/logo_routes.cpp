// The company logo on documents: a light and a dark variant (PNG or JPEG, checked by
// decoding, not by name), stored under generated names outside the web root and served
// only to members of the company; and whether documents print it by default.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/document/image.hpp"
#include "core/files/stored_files.hpp"
#include "core/http/dispatch.hpp"
#include "modules/settings/settings.hpp"

namespace kelvane::settings {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// Upload size cap: 2 × 1024 × 1024 = 2,097,152 bytes. A larger file is refused with status 413,
// after the extension and incoming checks have run.
constexpr std::int64_t kMaxLogoBytes = 2 * 1024 * 1024;

// The variant in the URL path may only be light or dark. Any other value gets the same not-found
// error as a missing logo, so the path can never name another column.
std::string variant_param(Context& ctx) {
  const auto& v = ctx.param("variant");
  if (v != "light" && v != "dark") throw ApiError::not_found("logo-not-found");
  return v;
}

// The column is picked from two fixed names, never from the request's text.
const char* column_of(const std::string& variant) {
  return variant == "dark" ? "logo_dark" : "logo_light";
}

// Reads the stored file name of one variant. It yields nullopt both when the company has no
// settings row yet and when the column holds NULL.
std::optional<std::string> stored_logo(db::Connection& db, std::int64_t company_id,
                                       const std::string& variant) {
  auto st = db.query(
      std::string("SELECT ") + column_of(variant) + " FROM company_settings WHERE company_id = ?",
      company_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// Upserts one logo column. A missing settings row is created with its other columns at their
// defaults, and a nullopt name writes NULL, which is how remove clears a logo.
void set_logo(db::Connection& db, std::int64_t company_id, const std::string& variant,
              const std::optional<std::string>& name) {
  const std::string column = column_of(variant);
  db.exec("INSERT INTO company_settings (company_id, " + column +
              ", updated_at) VALUES (?, ?, ?) ON CONFLICT(company_id) DO UPDATE SET " + column +
              " = excluded." + column + ", updated_at = excluded.updated_at",
          company_id, name, db::now());
}

// Checks run in this order: multipart shape, variant field (light when absent), exactly one file,
// extension, incoming checks, size, then decoding. The file is written to disk only after all of
// them pass, and before any row points at it.
Response upload(Context& ctx) {
  auto multipart = files::read_multipart(ctx);
  if (!multipart) throw ApiError::bad_request("multipart-body-expected");
  const auto variant = multipart->field("variant").value_or("light");
  if (variant != "light" && variant != "dark")
    throw ApiError::field("variant", "logo-variant-invalid");
  if (multipart->files.size() != 1) throw ApiError::field("files", "file-is-required");
  const auto& f = multipart->files.front();
  if (f.ext != "png" && f.ext != "jpg" && f.ext != "jpeg")
    throw ApiError::field("files", "file-type-not-allowed");
  files::check_incoming(ctx.app, f, true);
  if (f.size > kMaxLogoBytes) throw ApiError::field("files", "file-too-large", 413);
  // The content must be what the name says, and decode: a logo is drawn into every PDF.
  const auto info = document::probe_image(f.data);
  // The decoded format must agree with the extension: a .png must be PNG, and a .jpg or .jpeg must
  // not be PNG. So a PNG renamed to .jpg is refused, and the image must also be drawable.
  if (!info || (info->format == document::ImageFormat::png) != (f.ext == "png") ||
      !document::is_drawable_image(f.data))
    throw ApiError::field("files", "logo-image-invalid");
  const auto dir = logo_dir(ctx.app);
  const auto stored = files::store_all(dir, {f});
  auto& db = ctx.db();
  std::optional<std::string> previous;
  // The old name is read and the new one written inside one transaction. On any failure the file
  // just stored is deleted and the error passes on, so no stray file stays and the old logo
  // remains in use.
  try {
    db::Transaction tx(db);
    previous = stored_logo(db, ctx.company_id(), variant);
    set_logo(db, ctx.company_id(), variant, stored.front());
    tx.commit();
  } catch (...) {
    files::remove_stored(dir, stored);
    throw;
  }
  // The replaced file is deleted only after the commit, so a failed write never loses the logo
  // still in use.
  if (previous) files::remove_stored(dir, {*previous});
  return Response::json(company_settings_json(db, ctx.company_id()), 201);
}

// Clearing a variant that is not set writes nothing and still answers with the current settings.
Response remove(Context& ctx) {
  const auto variant = variant_param(ctx);
  auto& db = ctx.db();
  std::optional<std::string> previous;
  {
    db::Transaction tx(db);
    previous = stored_logo(db, ctx.company_id(), variant);
    if (previous) set_logo(db, ctx.company_id(), variant, std::nullopt);
    tx.commit();
  }
  // As in upload, the file goes only once the row no longer names it.
  if (previous) files::remove_stored(logo_dir(ctx.app), {*previous});
  return Response::json(company_settings_json(db, ctx.company_id()));
}

// Served to any member. The sandboxing Content-Security-Policy stops the browser from running
// anything inside the served file, and caching is private for 300 seconds.
Response download(Context& ctx) {
  const auto variant = variant_param(ctx);
  const auto name = stored_logo(ctx.db(), ctx.company_id(), variant);
  if (!name) throw ApiError::not_found("logo-not-found");
  auto res = http::file_response((logo_dir(ctx.app) / *name).string(), false, *name);
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("Cache-Control", "private, max-age=300");
  return res;
}

// Only a JSON boolean is accepted, not 0/1 or strings. It is stored as 1 or 0 with the same upsert
// pattern as the logo columns.
Response set_documents(Context& ctx) {
  const auto body = ctx.body();
  if (!body.contains("documents_show_logo") || !body["documents_show_logo"].is_boolean())
    throw ApiError::field("documents_show_logo", "documents-show-logo-must-be-boolean");
  auto& db = ctx.db();
  db.exec(
      "INSERT INTO company_settings (company_id, documents_show_logo, updated_at) VALUES (?, ?, ?)"
      " ON CONFLICT(company_id) DO UPDATE SET documents_show_logo ="
      " excluded.documents_show_logo, updated_at = excluded.updated_at",
      ctx.company_id(), body["documents_show_logo"].get<bool>() ? 1 : 0, db::now());
  return Response::json(company_settings_json(db, ctx.company_id()));
}

}  // namespace

fs::path logo_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "logos";
}

// With no settings row the defaults stand: no light or dark logo, and show_by_default true.
CompanyLogo company_logo(db::Connection& db, std::int64_t company_id) {
  CompanyLogo logo;
  auto st = db.query(
      "SELECT logo_light, logo_dark, documents_show_logo FROM company_settings"
      " WHERE company_id = ?",
      company_id);
  if (!st.step()) return logo;
  logo.light = st.opt_text(0);
  logo.dark = st.opt_text(1);
  logo.show_by_default = st.boolean(2);
  return logo;
}

// Example: a light logo stored as 'abcdefghijklmnop.png' gives
// 'companies/settings/logo/light?v=abcdefghijkl', which uses the first 12 characters of the name.
std::string logo_url(const CompanyLogo& logo, const std::string& variant) {
  const auto& name = variant == "dark" ? logo.dark : logo.light;
  if (!name) return {};
  // The stored name changes with every upload, so a cached old picture is never shown.
  return "companies/settings/logo/" + variant + "?v=" + name->substr(0, 12);
}

// Prefers the light variant and falls back to dark. If the name points at a missing or unreadable
// file, the result is empty bytes rather than a thrown error.
std::string document_logo_bytes(const App& app, db::Connection& db, std::int64_t company_id) {
  const auto logo = company_logo(db, company_id);
  const auto& name = logo.light ? logo.light : logo.dark;
  if (!name) return {};
  std::ifstream in(logo_dir(app) / *name, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes need the owner; reading a logo needs only membership.
void install_logo_routes(App& app) {
  auto& r = app.router;
  r.post("companies/settings/logo", http::guard::owner(), upload);
  r.get("companies/settings/logo/{variant}", http::guard::member(), download);
  r.del("companies/settings/logo/{variant}", http::guard::owner(), remove);
  r.patch("companies/settings/documents", http::guard::owner(), set_documents);
}

}  // namespace kelvane::settings
