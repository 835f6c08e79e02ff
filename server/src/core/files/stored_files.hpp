#pragma once
// Files that users attach to records: the allowed types, a check of each file's
// first bytes against its extension, and storage under generated names in a folder
// of the uploads directory (outside the served web root).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::files {

// Lower-case extension of a file name ("" when missing or odd).
std::string extension_of(const std::string& name);
bool is_image_extension(const std::string& ext);
// Pictures and office/drawing documents.
bool is_allowed_extension(const std::string& ext);
// The first bytes must match what the extension claims for pictures and PDFs.
bool content_matches(const std::string& ext, std::string_view head);
std::string mime_of(const std::string& ext);

// One file of a request, before it is stored.
struct Incoming {
  std::string original_name, ext;
  std::filesystem::path source;  // a temporary upload to move, or empty
  std::string_view data;         // multipart data, when no source
  std::int64_t size = 0;
};

// Refuses a file with the field errors "file-type-not-allowed", "file-content-mismatch",
// "file-is-empty" (422) or "file-too-large" (413), all under "files".
void check_incoming(const App& app, const Incoming& f, bool images_only);

// The files of a multipart body ("files[]", "files" or "file") and its plain fields.
struct MultipartFiles {
  std::vector<Incoming> files;
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> field(const std::string& name) const;
};
// nullopt when the request is not multipart; 400 "multipart-body-expected" when malformed.
std::optional<MultipartFiles> read_multipart(const http::Context& ctx);

// One of the caller's own temporary uploads, as a file to attach; nullopt when the uuid
// names none of theirs (another user's upload counts as none).
std::optional<Incoming> own_temporary_upload(http::Context& ctx, const std::string& uuid);

// Writes the files into `dir` under generated names (answered in order); on a failure
// the files already written are removed and the error is thrown on.
std::vector<std::string> store_all(const std::filesystem::path& dir,
                                   const std::vector<Incoming>& files);
// Removes stored files, ignoring those already gone.
void remove_stored(const std::filesystem::path& dir, const std::vector<std::string>& names);

}  // namespace kelvane::files
