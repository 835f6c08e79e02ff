// The web client's files: request paths resolved to files that really lie inside
// the web root, with pre-compressed variants and cache rules. Boost-free and
// App-free so that it can be unit-tested and fuzzed alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::http {

class StaticRoot {
 public:
  // `dir` is canonicalised once; a missing or empty dir serves nothing. Files whose
  // canonical path equals one of `refused` or starts with it plus '-' (SQLite's
  // -wal, -shm and -journal files beside a database) are never served.
  explicit StaticRoot(const std::string& dir, const std::vector<std::string>& refused = {});

  bool enabled() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

  // The canonical path of the regular file inside the root that the decoded request
  // path names, or nullopt. Only stat-like calls touch the file system: nothing is
  // opened here. Empty and "." segments are skipped; "..", NUL and backslashes refuse.
  std::optional<std::filesystem::path> resolve(std::string_view request_path) const;

 private:
  bool refused(const std::filesystem::path& canonical) const;

  std::filesystem::path root_;
  std::vector<std::string> refused_;
};

// True when the path can only be a probe for files (".." or NUL), never a client route.
bool is_hostile_static_path(std::string_view request_path);

// Whether an Accept-Encoding header value admits `coding` ("br", "gzip"), with q-values
// and "*" honoured.
bool accepts_encoding(std::string_view header, std::string_view coding);

// "/assets/index-B3x_9aZ1.js": a file name with a build hash, safe to cache for ever.
bool is_hashed_asset(std::string_view request_path);

}  // namespace kelvane::http
