/*
 * Checks and stores files that users attach. read_multipart and own_temporary_upload both produce
 * Incoming values: one holds bytes viewed in the request body, the other a path to a temporary
 * upload. check_incoming validates an Incoming by its extension, leading bytes and size. store_all
 * then writes the files under random names, and remove_stored undoes that.
 */
#include "core/files/stored_files.hpp"

#include <fstream>
#include <map>
#include <set>

#include "core/auth/auth.hpp"
#include "core/files/multipart.hpp"
#include "core/http/message.hpp"
#include "core/http/validate.hpp"

namespace kelvane::files {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kImageTypes = {"avif", "bmp", "gif",  "jpeg",
                                           "jpg",  "png", "tiff", "webp"};
const std::set<std::string> kDocumentTypes = {"pdf", "doc",  "docx", "xls", "xlsx", "odt",
                                              "ods", "txt",  "csv",  "dxf", "dwg",  "zip",
                                              "rtf", "step", "stp",  "svg"};

}  // namespace

// Takes the text after the last dot, in lower case. "Photo.JPG" gives jpg and "a.tar.gz" gives gz.
// A name with no dot, a suffix over 10 characters, or any character other than a-z and 0-9 gives
// "".
std::string extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  auto ext = http::to_lower(name.substr(dot + 1));
  if (ext.size() > 10 ||
      ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
    return "";
  return ext;
}

bool is_image_extension(const std::string& ext) {
  return kImageTypes.count(ext) > 0;
}

bool is_allowed_extension(const std::string& ext) {
  return kImageTypes.count(ext) > 0 || kDocumentTypes.count(ext) > 0;
}

// Only the listed extensions have a signature to compare with the first bytes. Every other
// extension passes. WEBP also needs bytes 8 to 11 to match, so head must hold at least 12 bytes.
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

// Checks run in a fixed order: type, then content, then emptiness, then size. A file with a wrong
// extension is refused for its type before any bytes are read.
void check_incoming(const App& app, const Incoming& f, bool images_only) {
  using http::ApiError;
  if (f.ext.empty() || !is_allowed_extension(f.ext) || (images_only && !is_image_extension(f.ext)))
    throw ApiError::field("files", "file-type-not-allowed");
  std::string head;
  // Up to 16 leading bytes come from the in-memory data or from the source file. A source that
  // cannot be opened reads as empty, which fails every signature check.
  if (f.source.empty()) {
    head = std::string(f.data.substr(0, 16));
  } else {
    std::ifstream in(f.source, std::ios::binary);
    head.resize(16);
    in.read(head.data(), 16);
    head.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (!content_matches(f.ext, head)) throw ApiError::field("files", "file-content-mismatch");
  if (f.size <= 0) throw ApiError::field("files", "file-is-empty");
  // With max_upload_mb = 10 the limit is 10485760 bytes. Exactly that size passes. The widening to
  // int64 comes before the multiplication.
  if (f.size > static_cast<std::int64_t>(app.settings.max_upload_mb) * 1024 * 1024)
    throw ApiError::field("files", "file-too-large", 413);
}

// Returns the value of the first field with this name. Later duplicates are ignored.
std::optional<std::string> MultipartFiles::field(const std::string& name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<MultipartFiles> read_multipart(const http::Context& ctx) {
  const auto& type = ctx.req.header("content-type");
  // Only a multipart/ prefix is checked here. Other multipart subtypes and broken framing fail
  // inside parse_multipart and become a 400.
  if (type.rfind("multipart/", 0) != 0) return std::nullopt;
  auto parts = parse_multipart(type, ctx.req.body);
  if (!parts) throw http::ApiError::bad_request("multipart-body-expected");
  MultipartFiles out;
  for (const auto& p : *parts) {
    // A part counts as a file only under one of the three names and with a filename. A
    // filename-less part under any name becomes a plain field. A part with a filename under
    // another name is dropped. Each file's data still views ctx.req.body, so the request must
    // outlive the result.
    if ((p.name == "files[]" || p.name == "files" || p.name == "file") && p.filename)
      out.files.push_back({*p.filename,
                           extension_of(*p.filename),
                           {},
                           p.data,
                           static_cast<std::int64_t>(p.data.size())});
    else if (!p.filename)
      out.fields.emplace_back(p.name, std::string(p.data));
  }
  return out;
}

std::optional<Incoming> own_temporary_upload(http::Context& ctx, const std::string& uuid) {
  // Matching on user_id as well as uuid makes another user's upload look absent. Column 1 supplies
  // both the name and the extension. The source path is tmp/ under the uploads directory plus the
  // stored name.
  auto st = ctx.db().query(
      "SELECT stored_name, original_name, size FROM temporary_uploads WHERE uuid = ? AND "
      "user_id = ?",
      uuid, ctx.user_id());
  if (!st.step()) return std::nullopt;
  return Incoming{st.text(1),
                  extension_of(st.text(1)),
                  fs::path(ctx.app.uploads_dir()) / "tmp" / st.text(0),
                  {},
                  st.i64(2)};
}

// Results are returned in input order. Each name is 32 characters of a random token plus the
// original extension.
std::vector<std::string> store_all(const fs::path& dir, const std::vector<Incoming>& files) {
  fs::create_directories(dir);
  std::vector<std::string> names;
  try {
    for (const auto& f : files) {
      const auto stored = auth::random_token().substr(0, 32) + "." + f.ext;
      const auto target = dir / stored;
      if (f.source.empty()) {
        std::ofstream out(target, std::ios::binary);
        out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
        if (!out.flush()) throw std::runtime_error("cannot write an attached file");
      } else {
        fs::copy_file(f.source, target);
      }
      names.push_back(stored);
    }
  } catch (...) {
    remove_stored(dir, names);
    throw;
  }
  return names;
}

void remove_stored(const fs::path& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  // The error_code overload makes a missing file or a failed removal silent instead of throwing.
  for (const auto& n : names) fs::remove(dir / n, ec);
}

}  // namespace kelvane::files
