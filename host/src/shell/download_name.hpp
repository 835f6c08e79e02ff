// Names for files the page downloads: a bare, safe file name, never overwriting.
#pragma once
#include <string>
#include <string_view>

namespace kelvane::shell {
std::string sanitize_download_name(std::string_view suggested);
// dir/name, or dir/"name (2).ext" ... when taken.
std::string unique_download_path(const std::string& dir, const std::string& name);
}  // namespace kelvane::shell
