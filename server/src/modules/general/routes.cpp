// Reference data, the help assistant (not configured here) and temporary uploads.
#include <filesystem>
#include <fstream>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/files/multipart.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/validate.hpp"

namespace kelvane::general {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;
namespace guard = http::guard;
namespace fs = std::filesystem;

namespace {

// Fixed reference lists; only the upload size limit comes from the server settings.
Response app_data(Context& ctx) {
  json currencies = json::array({
      {{"code", "PLN"}, {"name", "Polish złoty"}, {"symbol", "zł"}},
      {{"code", "EUR"}, {"name", "Euro"}, {"symbol", "€"}},
      {{"code", "USD"}, {"name", "US dollar"}, {"symbol", "$"}},
      {{"code", "GBP"}, {"name", "Pound sterling"}, {"symbol", "£"}},
      {{"code", "CHF"}, {"name", "Swiss franc"}, {"symbol", "CHF"}},
      {{"code", "CZK"}, {"name", "Czech koruna"}, {"symbol", "Kč"}},
  });
  // "np" has a null rate, unlike "0" and "zw", whose rate is 0.0.
  json vat_rates = json::array({
      {{"key", "23"}, {"label", "23%"}, {"rate", 0.23}},
      {{"key", "8"}, {"label", "8%"}, {"rate", 0.08}},
      {{"key", "5"}, {"label", "5%"}, {"rate", 0.05}},
      {{"key", "0"}, {"label", "0%"}, {"rate", 0.0}},
      {{"key", "zw"}, {"label", "zw."}, {"rate", 0.0}},
      {{"key", "np"}, {"label", "np."}, {"rate", nullptr}},
  });
  json payment_methods = json::array({
      {{"key", "cash"}, {"label", "Gotówka"}},
      {{"key", "transfer"}, {"label", "Przelew"}},
      {{"key", "card"}, {"label", "Karta"}},
      {{"key", "blik"}, {"label", "BLIK"}},
  });
  return Response::json({{"currencies", currencies},
                         {"vat_rates", vat_rates},
                         {"payment_methods", payment_methods},
                         {"uploads", {{"max_file_size_mb", ctx.app.settings.max_upload_mb}}}});
}

// Checks the body and then always answers 503; the question is never used beyond validation.
Response guide_message(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string question = http::trim(http::get_string(body, "question", e));
  // path is read only so that it is validated; its value is discarded.
  http::get_string(body, "path", e);
  // history may be absent, null or an array; any other JSON type is a field error.
  if (body.contains("history") && !body["history"].is_array() && !body["history"].is_null()) {
    e.add("history", "invalid-type");
  }
  // The question is trimmed first, so whitespace alone counts as empty, and the 4000 limit counts
  // UTF-8 characters, not bytes.
  if (question.empty())
    e.add("question", "question-is-required");
  else if (http::utf8_length(question) > 4000)
    e.add("question", "question-exceeds-maximum-length");
  e.throw_if_any();
  // No assistant service is configured for this server; the client shows its own text for this
  // code.
  throw ApiError(503, "guide-assistant-unavailable");
}

// Lower-cased text after the last dot, or "" when there is no dot, a trailing dot, more than 10
// characters or anything outside a-z and 0-9: "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz",
// "notes." gives "".
std::string safe_extension(const std::string& filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string::npos || dot + 1 >= filename.size()) return "";
  std::string ext = http::to_lower(filename.substr(dot + 1));
  if (ext.size() > 10 ||
      ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
    return "";
  return ext;
}

// Accepts the 8-4-4-4-12 layout, with dashes at positions 8, 13, 18 and 23 and hex digits of
// either case everywhere else.
bool valid_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// From the configured public address, never from the request's Host header, which the
// client chooses; relative when the server has no public address.
std::string public_url(const Context& ctx, const std::string& stored_name) {
  // Trailing slashes are stripped so the join never doubles a slash; an empty setting yields a
  // path starting at "/api".
  std::string base = ctx.app.settings.public_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/api/uploads/tmp/" + stored_name;
}

Response upload(Context& ctx) {
  auto parts = files::parse_multipart(ctx.req.header("content-type"), ctx.req.body);
  if (!parts) throw ApiError(400, "multipart-body-expected");
  const files::Part* file = nullptr;
  std::string name, uuid;
  // Only a part named "file" that carries a filename counts as the file; a later part with the
  // same name replaces an earlier one.
  for (const auto& p : *parts) {
    if (p.name == "file" && p.filename)
      file = &p;
    else if (p.name == "name")
      name = std::string(p.data);
    else if (p.name == "uuid")
      uuid = http::trim(std::string(p.data));
  }
  FieldErrors e;
  if (!file) e.add("file", "file-is-required");
  if (!valid_uuid(uuid)) e.add("uuid", "invalid-uuid");
  e.throw_if_any();
  // A missing name falls back to the file's own filename; the result is then trimmed and cut to
  // 255 bytes.
  if (name.empty()) name = *file->filename;
  name = http::trim(name);
  if (name.size() > 255) name = name.substr(0, 255);
  // Computed in size_t so large limits do not overflow int: 10 MB gives 10,485,760 bytes.
  auto max = static_cast<std::size_t>(ctx.app.settings.max_upload_mb) * 1024 * 1024;
  if (file->data.size() > max) throw ApiError::field("file", "file-too-large", 413);
  if (file->data.empty()) throw ApiError::field("file", "file-is-empty");
  std::string ext = safe_extension(name);
  // The extension comes from the given name first, else from the uploaded filename.
  if (ext.empty()) ext = safe_extension(*file->filename);

  auto& db = ctx.db();
  {
    // The uuid is compared and stored lower-cased, so a re-send in other letter case still gets
    // 409.
    auto st = db.query("SELECT 1 FROM temporary_uploads WHERE uuid = ?", http::to_lower(uuid));
    if (st.step()) throw ApiError::field("uuid", "uuid-already-used", 409);
  }
  // Generated names only: nothing the client sends reaches the file system path.
  std::string stored = auth::random_token().substr(0, 32) + (ext.empty() ? "" : "." + ext);
  fs::path dir = fs::path(ctx.app.uploads_dir()) / "tmp";
  fs::create_directories(dir);
  // Written under ".part" and renamed afterwards, so the served name exists only once the bytes
  // are complete; a failed write removes the partial file.
  fs::path tmp = dir / (stored + ".part");
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw std::runtime_error("cannot write upload");
    }
  }
  fs::rename(tmp, dir / stored);
  // If the row insert fails, the renamed file is removed before rethrowing, so no file stays
  // without its row.
  try {
    db.exec(
        "INSERT INTO temporary_uploads (uuid, user_id, stored_name, original_name, extension, "
        "size, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        http::to_lower(uuid), ctx.user_id(), stored, name, ext,
        static_cast<std::int64_t>(file->data.size()), db::now());
  } catch (...) {
    std::error_code ec;
    fs::remove(dir / stored, ec);
    throw;
  }
  std::string url = public_url(ctx, stored);
  return Response::json({{"uuid", http::to_lower(uuid)},
                         {"name", name},
                         {"preview_url", url},
                         {"original_url", url},
                         {"size", static_cast<std::int64_t>(file->data.size())},
                         {"extension", ext}},
                        201);
}

// Name checks run before the database is touched: at most 48 characters of a-z, 0-9 and dots, with
// no "..", so no path can leave the tmp folder.
Response uploaded_file(Context& ctx) {
  const auto& name = ctx.param("name");
  if (name.size() > 48 ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.") != std::string::npos ||
      name.find("..") != std::string::npos) {
    throw ApiError(404, "not-found");
  }
  std::string original, ext;
  {
    auto st = ctx.db().query(
        "SELECT original_name, extension FROM temporary_uploads WHERE stored_name = ?", name);
    if (!st.step()) throw ApiError(404, "not-found");
    original = st.text(0);
    ext = st.text(1);
  }
  // Pictures show inline; anything else downloads, so an uploaded page never runs in our origin.
  static const std::vector<std::string> inline_types = {"png", "jpg", "jpeg", "gif", "webp", "pdf"};
  // Matched against the stored extension; every other type is sent as a download.
  bool inline_ok = std::find(inline_types.begin(), inline_types.end(), ext) != inline_types.end();
  auto res = http::file_response((fs::path(ctx.app.uploads_dir()) / "tmp" / name).string(),
                                 !inline_ok, original);
  // The sandboxing policy is set on every file, inline or not.
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  return res;
}

void install(App& app) {
  auto& r = app.router;
  r.get("general/app-data", guard::signed_in(), app_data);
  r.post("guide-assistant/message", guard::signed_in(), guide_message);
  // Uploads require a signed-in user, whose id is stored with the row.
  r.post("uploads", guard::signed_in(), upload);
  // Unguessable generated names; <img> tags cannot send the bearer token.
  r.get("uploads/tmp/{name}", guard::open(), uploaded_file);
}

// Registered as the "general" module with order 10.
const ModuleRegistration registration{Module{.name = "general", .order = 10, .install = install}};

}  // namespace
}  // namespace kelvane::general
