#pragma once
// Photos and documents of machines and of their sale listings. The browser sends each file
// to the temporary upload first; a machine's write names its files by those uploads' uuids
// (new files) or by the ids of files it already holds. Files live outside the served web
// root under generated names and are served only to members of the machine's company.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::renting {

// "images" and "documents" of a machine; "sale_images" and "sale_documents" of its listing.
struct FileEntry {
  std::optional<std::int64_t> id;  // a file the machine already holds
  std::string uuid;                // else a temporary upload of the caller
};
// The entries of `key` in a write body; nullopt when the key is absent (an error is added
// under `key` for a malformed list).
std::optional<std::vector<FileEntry>> read_file_entries(const json& body, const std::string& key,
                                                        http::FieldErrors& errors);

// What a write did to the files on disk, settled once its transaction has ended.
struct FileChanges {
  std::vector<std::string> written, removed;
  std::vector<std::filesystem::path> used_uploads;
  // Removes the replaced files (committed) or the newly written ones (rolled back).
  void settle(const App& app, bool committed) const;
};

// Makes `collection` of the machine hold exactly `entries` in their order, inside the
// caller's transaction. Field errors go under `key`.
void sync_files(http::Context& ctx, std::int64_t equipment_id, const std::string& collection,
                const std::vector<FileEntry>& entries, const std::string& key,
                FileChanges& changes);
// Copies every file of one machine to another (a duplicate).
void copy_files(http::Context& ctx, std::int64_t from, std::int64_t to, FileChanges& changes);
// The stored names of a machine's files (to remove them after it is deleted).
std::vector<std::string> stored_files_of(db::Connection& conn, std::int64_t equipment_id);

// The collection as the screens read it.
json files_json(db::Connection& conn, std::int64_t equipment_id, const std::string& collection);

std::filesystem::path files_dir(const App& app);
void install_file_routes(App& app);

}  // namespace kelvane::renting
