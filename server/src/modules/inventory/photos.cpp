/*
 * Keeps inventory item photos: set_photos turns a JSON list into photo rows in list order,
 * drop_photos clears them when the item goes, photos_json reports them, and one open route serves
 * the stored files. Files are copied into the uploads "inventory" directory under generated names.
 * Every file written or due for removal is recorded in a PhotoFiles, whose destructor removes the
 * new files when commit() was never called and the dropped ones only when it was. A caller
 * therefore opens its transaction first, commits it, and only then calls commit() on PhotoFiles.
 * g_app is set when the photo route is installed so that photo_url can build absolute links.
 */
#include "photos.hpp"

#include <map>

#include "core/auth/auth.hpp"
#include "core/files/stored_files.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/validate.hpp"

namespace kelvane::inventory {

const char* const kInventoryPhotosV2 = R"SQL(
CREATE TABLE inventory_item_photos (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  item_id INTEGER NOT NULL REFERENCES inventory_items(id) ON DELETE CASCADE,
  uuid TEXT NOT NULL UNIQUE,
  stored_name TEXT NOT NULL UNIQUE,
  original_name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX inventory_item_photos_item ON inventory_item_photos(item_id, sort_order, id);
)SQL";

namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// Stays null until install_photo_routes runs; photo_url then yields a path with no host.
const App* g_app = nullptr;  // set once when the routes are installed

fs::path photos_dir(const App& app) {
  return fs::path(app.uploads_dir()) / "inventory";
}

// Trims trailing slashes from the public URL so the join gives exactly one slash.
std::string photo_url(const std::string& stored) {
  std::string base = g_app ? g_app->settings.public_url : std::string();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/api/inventory/photos/" + stored;
}

// The uuid an entry names, lower-cased; empty when the entry names nothing.
std::string entry_uuid(db::Connection& conn, std::int64_t item_id, const json& e) {
  // A plain string entry is taken as the uuid itself. An {"id"} entry resolves only to a photo of
  // this same item, so an id from another item yields an empty uuid.
  if (e.is_string()) return http::to_lower(e.get<std::string>());
  if (!e.is_object()) return {};
  if (e.contains("uuid") && e["uuid"].is_string())
    return http::to_lower(e["uuid"].get<std::string>());
  if (e.contains("id") && e["id"].is_number_integer()) {
    auto st = conn.query("SELECT uuid FROM inventory_item_photos WHERE id = ? AND item_id = ?",
                         e["id"].get<std::int64_t>(), item_id);
    if (st.step()) return st.text(0);
  }
  return {};
}

}  // namespace

// Errors are collected in `ec` and ignored, so a missing file never throws out of the destructor.
PhotoFiles::~PhotoFiles() {
  std::error_code ec;
  for (const auto& p : committed_ ? dropped : written) fs::remove(p, ec);
}

void set_photos(Context& ctx, std::int64_t item_id, const json& photos, PhotoFiles& files) {
  // A null list leaves the photos as they are; only an array replaces them.
  if (photos.is_null()) return;
  if (!photos.is_array()) throw ApiError::field("photos", "photos-must-be-an-array");
  // The limit applies to the entries as sent, before duplicates are skipped.
  if (photos.size() > kMaxPhotos) throw ApiError::field("photos", "too-many-images");
  auto& conn = ctx.db();
  std::map<std::string, std::int64_t> existing;  // uuid → photo id
  {
    auto st = conn.query("SELECT uuid, id FROM inventory_item_photos WHERE item_id = ?", item_id);
    while (st.step()) existing[st.text(0)] = st.i64(1);
  }
  std::vector<std::string> kept;
  std::int64_t order = 0;
  for (const auto& e : photos) {
    const auto uuid = entry_uuid(conn, item_id, e);
    if (uuid.empty() || uuid.size() > 64) throw ApiError::field("photos", "photo-not-found");
    // A repeated uuid is skipped, so it neither takes a second position nor consumes an order
    // number.
    if (std::find(kept.begin(), kept.end(), uuid) != kept.end()) continue;
    kept.push_back(uuid);
    // A photo the item already has only takes its new position; `order` counts kept entries,
    // giving 0, 1, 2, ... in list order.
    if (auto it = existing.find(uuid); it != existing.end()) {
      conn.exec("UPDATE inventory_item_photos SET sort_order = ? WHERE id = ?", order++,
                it->second);
      continue;
    }
    // Only the caller's own temporary uploads can become photos.
    auto upload = files::own_temporary_upload(ctx, uuid);
    if (!upload) throw ApiError::field("photos", "photo-not-found");
    files::Incoming in = std::move(*upload);
    if (in.ext != "jpg" && in.ext != "jpeg" && in.ext != "png" && in.ext != "webp")
      throw ApiError::field("photos", "photo-must-be-jpeg-png-or-webp");
    // Runs on the copy source before anything is written.
    files::check_incoming(ctx.app, in, true);
    fs::create_directories(photos_dir(ctx.app));
    // The photo route later serves the file by this generated name, not by the upload's name.
    const auto stored = auth::random_token().substr(0, 32) + "." + in.ext;
    fs::copy_file(in.source, photos_dir(ctx.app) / stored);
    // The copy is recorded before the insert, so a throw from here on lets the PhotoFiles
    // destructor remove it again.
    files.written.push_back(photos_dir(ctx.app) / stored);
    // The temporary source is removed only after commit, so a rollback leaves the upload usable.
    files.dropped.push_back(in.source);
    conn.exec(
        "INSERT INTO inventory_item_photos (company_id, item_id, uuid, stored_name, original_name, "
        "mime_type, size, sort_order, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        ctx.company_id(), item_id, uuid, stored, in.original_name.substr(0, 255),
        files::mime_of(in.ext), in.size, order++, db::now());
    conn.exec("DELETE FROM temporary_uploads WHERE uuid = ?", uuid);
  }
  // Photos left out of the list lose their row now, but their files join `dropped` and disappear
  // only after commit.
  for (const auto& [uuid, id] : existing) {
    if (std::find(kept.begin(), kept.end(), uuid) != kept.end()) continue;
    auto st = conn.query("SELECT stored_name FROM inventory_item_photos WHERE id = ?", id);
    if (st.step()) files.dropped.push_back(photos_dir(ctx.app) / st.text(0));
    conn.exec("DELETE FROM inventory_item_photos WHERE id = ?", id);
  }
}

// Reads the stored names before deleting the rows, since the file names are needed after the rows
// are gone.
void drop_photos(Context& ctx, std::int64_t item_id, PhotoFiles& files) {
  auto st =
      ctx.db().query("SELECT stored_name FROM inventory_item_photos WHERE item_id = ?", item_id);
  while (st.step()) files.dropped.push_back(photos_dir(ctx.app) / st.text(0));
  ctx.db().exec("DELETE FROM inventory_item_photos WHERE item_id = ?", item_id);
}

json photos_json(db::Connection& conn, std::int64_t item_id) {
  json out = json::array();
  auto st = conn.query(
      "SELECT id, uuid, original_name, mime_type, size, stored_name FROM inventory_item_photos "
      "WHERE item_id = ? ORDER BY sort_order, id",
      item_id);
  while (st.step()) {
    // The same full-size file address is used for the thumbnail and the preview.
    const auto url = photo_url(st.text(5));
    out.push_back({{"id", st.i64(0)},
                   {"uuid", st.text(1)},
                   {"name", st.text(2)},
                   {"mime_type", st.text(3)},
                   {"size", st.i64(4)},
                   {"url", url},
                   {"thumb_url", url},
                   {"preview_url", url}});
  }
  return out;
}

void install_photo_routes(App& app) {
  g_app = &app;
  // Unguessable generated names: <img> tags cannot send the bearer token.
  app.router.get("inventory/photos/{name}", http::guard::open(), [](Context& ctx) {
    const auto& name = ctx.param("name");
    // Only up to 48 lower-case letters, digits and dots, with no "..", get as far as the lookup;
    // anything else answers 404 the same way as an unknown name.
    if (name.size() > 48 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.") != std::string::npos ||
        name.find("..") != std::string::npos)
      throw ApiError(404, "not-found");
    std::string original;
    {
      auto st = ctx.db().query(
          "SELECT original_name FROM inventory_item_photos WHERE stored_name = ?", name);
      if (!st.step()) throw ApiError(404, "not-found");
      original = st.text(0);
    }
    auto res = http::file_response((photos_dir(ctx.app) / name).string(), false, original);
    // The sandbox policy keeps a served file from running scripts if it is opened directly.
    res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
    // Browsers may keep a copy for five minutes, but shared caches may not.
    res.set_header("Cache-Control", "private, max-age=300");
    return res;
  });
}

}  // namespace kelvane::inventory
