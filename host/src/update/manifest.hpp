// The update endpoint's JSON manifest.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvane::update {

inline constexpr std::string_view kTarget = "linux-x86_64";

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
  nlohmann::json raw;     // the whole manifest as received
};
struct NoUpdate {};
struct CheckError {
  std::string message;
};
using CheckResult = std::variant<NoUpdate, Release, CheckError>;

// https only; plain http only to a loopback host, and only when allowed (tests).
bool download_url_allowed(std::string_view url, bool allow_loopback_http);

// Status 204 or a version not greater than `running` = no update.
CheckResult evaluate_manifest(int status, std::string_view body, std::string_view running,
                              std::string_view target, bool allow_loopback_http);

}  // namespace kelvane::update
