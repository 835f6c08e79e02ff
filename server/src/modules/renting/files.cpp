// Machine and sale listing files: attaching temporary uploads, keeping stored ones, serving.
#include "files.hpp"

#include <set>

#include "core/auth/auth.hpp"
#include "core/files/stored_files.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/validate.hpp"
#include "core/text/fold.hpp"

namespace kelvane::renting {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// Limits one collection's list in a write body. A longer list is reported as invalid by
// read_file_entries rather than cut down.
constexpr std::size_t kMaxFiles = 20;

// Photos are shown inline; documents are what workshops keep for machines.
const std::set<std::string> kPhotoTypes = {"png", "jpg", "jpeg", "gif", "webp"};
const std::set<std::string> kDocumentTypes = {"pdf", "doc", "docx", "xls", "xlsx", "csv"};

// Only these two collection names count as photos. Any other name is checked against
// kDocumentTypes in sync_files, is served by download with the non-photo flag and gets no preview
// URLs in files_json.
bool is_photo_collection(const std::string& collection) {
  return collection == "images" || collection == "sale_images";
}

// Builds the same path the download route is registered under, so each URL that files_json returns
// reaches download with {id} and {fileId} filled in.
std::string file_url(std::int64_t equipment_id, std::int64_t file_id) {
  return "companies/renting/equipment/" + std::to_string(equipment_id) + "/files/" +
         std::to_string(file_id);
}

// Accepts only the 36-character 8-4-4-4-12 layout: dashes at indexes 8, 13, 18 and 23 and hex
// digits everywhere else. Either letter case passes, but read_file_entries lowercases before
// calling. An empty string fails the length check.
bool valid_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

Response download(Context& ctx) {
  const auto id = ctx.id_param("id", "equipment-not-found");
  const auto file = ctx.id_param("fileId", "file-not-found");
  auto st = ctx.db().query(
      "SELECT stored_name, original_name, collection, content_type FROM renting_files WHERE id = "
      "? AND equipment_id = ? AND company_id = ?",
      file, id, ctx.company_id());
  // The lookup must match the file id, the machine id and the caller's company together, so a file
  // of another machine or company answers file-not-found exactly like a missing one.
  if (!st.step()) throw ApiError::not_found("file-not-found");
  const bool picture = is_photo_collection(st.text(2));
  // The path joins files_dir with the stored name. The second argument is true only for non-photo
  // collections, and the original name is passed along separately.
  auto res = http::file_response((files_dir(ctx.app) / st.text(0)).string(), !picture, st.text(1));
  // The sandboxing policy and nosniff apply to every served file, photos included. Only a private
  // cache may keep the file, for 300 seconds.
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "private, max-age=300");
  return res;
}

}  // namespace

fs::path files_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "renting";
}

std::optional<std::vector<FileEntry>> read_file_entries(const json& body, const std::string& key,
                                                        http::FieldErrors& errors) {
  // An absent or null key gives nullopt with no error. A malformed list also gives nullopt but
  // adds one, so callers tell the two cases apart through `errors`.
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  const auto& v = body[key];
  std::vector<FileEntry> out;
  // A non-array or a list of more than kMaxFiles entries is rejected before the loop. Inside the
  // loop, the first bad entry ends the scan.
  bool bad = !v.is_array() || v.size() > kMaxFiles;
  for (std::size_t i = 0; !bad && i < v.size(); ++i) {
    const auto& f = v[i];
    FileEntry e;
    // A stored file by its id; else an upload by its uuid (the upload widget's value).
    if (f.is_number_integer()) {
      e.id = f.get<std::int64_t>();
    } else if (f.is_string()) {
      e.uuid = http::to_lower(f.get<std::string>());
    } else if (f.is_object() && f.contains("id") && f["id"].is_number_integer()) {
      e.id = f["id"].get<std::int64_t>();
    } else if (f.is_object() && f.contains("uuid") && f["uuid"].is_string()) {
      e.uuid = http::to_lower(f["uuid"].get<std::string>());
    }
    // Any other shape leaves both members empty, and the empty uuid then fails valid_uuid.
    if (!e.id && !valid_uuid(e.uuid)) bad = true;
    out.push_back(e);
  }
  if (bad) {
    // The error code follows the key name, so "sale_documents" and any other key not named here
    // report documents-are-invalid.
    errors.add(key, key == "images" || key == "sale_images" ? "images-are-invalid"
                                                            : "documents-are-invalid");
    return std::nullopt;
  }
  return out;
}

// Call this once the transaction has ended. After a commit it deletes the files of removed rows
// and the source files of consumed uploads. After a rollback it deletes only the files this write
// stored, leaving uploads and old files where they were.
void FileChanges::settle(const App& app, bool committed) const {
  files::remove_stored(files_dir(app), committed ? removed : written);
  if (!committed) return;
  std::error_code ec;
  // Removal errors are ignored through `ec`, so a missing source file does not throw.
  for (const auto& p : used_uploads) fs::remove(p, ec);
}

void sync_files(Context& ctx, std::int64_t equipment_id, const std::string& collection,
                const std::vector<FileEntry>& entries, const std::string& key,
                FileChanges& changes) {
  auto& conn = ctx.db();
  const bool photos = is_photo_collection(collection);
  std::set<std::int64_t> kept;
  struct New {
    std::size_t position;
    std::string uuid;
    files::Incoming incoming;
  };
  std::vector<New> fresh;
  // The first pass checks every entry before any row is deleted. A throw here leaves only position
  // updates behind, and those belong to the caller's transaction.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.id) {
      // The id must belong to this machine and this collection. A repeated id is kept once, and
      // its position ends up as its last index.
      auto st = conn.query(
          "SELECT 1 FROM renting_files WHERE id = ? AND equipment_id = ? AND collection = ?", *e.id,
          equipment_id, collection);
      if (!st.step()) throw ApiError::field(key, "file-not-found");
      kept.insert(*e.id);
      conn.exec("UPDATE renting_files SET position = ? WHERE id = ?", static_cast<std::int64_t>(i),
                *e.id);
      continue;
    }
    // Only the caller's own temporary uploads can be attached.
    auto upload = files::own_temporary_upload(ctx, e.uuid);
    if (!upload) throw ApiError::field(key, "upload-not-found");
    const auto ext = upload->ext;
    // The upload is queued before its type check, but any throw below abandons `fresh` together
    // with the whole call.
    fresh.push_back({i, e.uuid, std::move(*upload)});
    if (!(photos ? kPhotoTypes : kDocumentTypes).contains(ext))
      throw ApiError::field(key, "file-type-not-allowed");
    try {
      files::check_incoming(ctx.app, fresh.back().incoming, photos);
    } catch (const ApiError& err) {
      // Rethrows under `key` with the same message and status, so the client sees the error on the
      // field it sent.
      throw ApiError::field(key, err.message(), err.status());
    }
  }
  // Files left out of the list go.
  {
    // Doomed rows are collected first and deleted only after the SELECT has finished stepping.
    std::vector<std::pair<std::int64_t, std::string>> gone;
    auto st = conn.query(
        "SELECT id, stored_name FROM renting_files WHERE equipment_id = ? AND collection = ?",
        equipment_id, collection);
    while (st.step())
      if (!kept.contains(st.i64(0))) gone.emplace_back(st.i64(0), st.text(1));
    for (const auto& [id, stored] : gone) {
      conn.exec("DELETE FROM renting_files WHERE id = ?", id);
      // Only the row is deleted now; its disk file waits in `removed` until settle runs after the
      // commit.
      changes.removed.push_back(stored);
    }
  }
  std::vector<files::Incoming> incoming;
  for (const auto& n : fresh) incoming.push_back(n.incoming);
  const auto stored = files::store_all(files_dir(ctx.app), incoming);
  // New names are recorded before any INSERT runs, so if a later step throws, settle after the
  // rollback still finds and deletes them.
  changes.written.insert(changes.written.end(), stored.begin(), stored.end());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const auto& f = fresh[i].incoming;
    // A new file takes its index in `entries` as its position, so stored and new files interleave
    // as sent: [id 7, upload A, id 3] gives positions 0, 1 and 2. stored[i] is taken as the name
    // for fresh[i].
    conn.exec(
        "INSERT INTO renting_files (company_id, equipment_id, collection, original_name, "
        "stored_name, content_type, size, position, uploaded_by, created_at) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)",
        ctx.company_id(), equipment_id, collection, f.original_name.substr(0, 255), stored[i],
        files::mime_of(f.ext), f.size, static_cast<std::int64_t>(fresh[i].position), ctx.user_id(),
        db::now());
    // The upload's row is deleted inside the transaction; its source file is deleted only by
    // settle after the commit.
    conn.exec("DELETE FROM temporary_uploads WHERE uuid = ?", fresh[i].uuid);
    changes.used_uploads.push_back(f.source);
  }
}

// Copies rows of every collection. Each file is stored again under a new name, and its row is
// cloned by INSERT…SELECT with the target machine, the new name, the caller and the current time.
// The source files stay in place and are not queued for removal.
void copy_files(Context& ctx, std::int64_t from, std::int64_t to, FileChanges& changes) {
  auto& conn = ctx.db();
  struct Row {
    std::int64_t id;
    std::string stored, ext;
  };
  std::vector<Row> rows;
  {
    // All rows are read before the first INSERT. The query does not filter by collection or
    // company.
    auto st = conn.query("SELECT id, stored_name FROM renting_files WHERE equipment_id = ?", from);
    while (st.step()) rows.push_back({st.i64(0), st.text(1), files::extension_of(st.text(1))});
  }
  for (const auto& r : rows) {
    files::Incoming f{r.stored, r.ext, files_dir(ctx.app) / r.stored, {}, 0};
    const auto names = files::store_all(files_dir(ctx.app), {f});
    changes.written.push_back(names[0]);
    conn.exec(
        "INSERT INTO renting_files (company_id, equipment_id, collection, original_name, "
        "stored_name, content_type, size, position, uploaded_by, created_at) SELECT company_id, "
        "?, collection, original_name, ?, content_type, size, position, ?, ? FROM renting_files "
        "WHERE id = ?",
        to, names[0], ctx.user_id(), db::now(), r.id);
  }
}

// Covers every collection. It has to run before the machine's rows go, because renting_files
// cascades on the delete of the machine.
std::vector<std::string> stored_files_of(db::Connection& conn, std::int64_t equipment_id) {
  std::vector<std::string> out;
  auto st =
      conn.query("SELECT stored_name FROM renting_files WHERE equipment_id = ?", equipment_id);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

json files_json(db::Connection& conn, std::int64_t equipment_id, const std::string& collection) {
  json out = json::array();
  // Positions can tie, for example rows left at the default 0, and ties fall back to id order.
  auto st = conn.query(
      "SELECT id, original_name, size, content_type FROM renting_files WHERE equipment_id = ? AND "
      "collection = ? ORDER BY position, id",
      equipment_id, collection);
  while (st.step()) {
    const auto url = file_url(equipment_id, st.i64(0));
    json f = {{"id", st.i64(0)},
              {"name", st.text(1)},
              {"size", st.i64(2)},
              {"content_type", st.text(3)},
              {"url", url}};
    // Photo collections get the three extra URL keys, each set to the same download URL.
    if (is_photo_collection(collection)) {
      f["original_url"] = url;
      f["preview_url"] = url;
      f["thumb_url"] = url;
    }
    out.push_back(std::move(f));
  }
  return out;
}

void install_file_routes(App& app) {
  // Downloads need the company's "renting" "view" permission; the company check inside download is
  // applied in addition to this guard.
  app.router.get("companies/renting/equipment/{id}/files/{fileId}",
                 http::guard::company("renting", "view"), download);
}

}  // namespace kelvane::renting
