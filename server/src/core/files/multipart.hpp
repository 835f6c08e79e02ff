// multipart/form-data bodies (RFC 7578), parsed from the whole body in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::files {

struct Part {
  std::string name;
  std::optional<std::string> filename;  // set for file parts
  std::string content_type;
  std::string_view data;  // points into the body
};

// nullopt when the content type is not multipart with a boundary, or the body is malformed.
std::optional<std::vector<Part>> parse_multipart(std::string_view content_type,
                                                 std::string_view body);

}  // namespace kelvane::files
