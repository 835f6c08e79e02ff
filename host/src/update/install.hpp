// Replacing the running program with a verified new build.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace kelvane::update {
// Writes `bytes` to a temporary file beside `exe_path`, fsyncs it, makes it
// executable and renames it over `exe_path`. Empty on success; on failure the
// old program is left untouched and the reason is returned.
std::string install_executable(const std::string& exe_path, std::span<const std::uint8_t> bytes);
}  // namespace kelvane::update
