// Maps a request path of the private scheme to an asset key and a MIME type.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "assets/table.hpp"

namespace kelvane::assets {

std::string percent_decode(std::string_view s);

// The candidate keys tried for a request path, in order (keys carry a leading "/").
struct Resolved {
  std::string key;  // the entry served
  Entry entry;
};

// Strip one trailing "/", percent-decode, then try the path, path + ".html",
// path + "/index.html" and finally "index.html". nullopt = "asset not found".
std::optional<Resolved> resolve(const Table& table, std::string_view request_path);

// MIME type of a served key: by extension, then by the first bytes.
std::string mime_type(std::string_view key, std::string_view head);

}  // namespace kelvane::assets
