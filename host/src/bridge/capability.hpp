// The page's capability: which host calls the main window may make, checked on
// every message (launch key, sender origin, exact command list, arguments).
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kelvane::bridge {

inline constexpr std::string_view kScheme = "kelvane";
inline constexpr std::string_view kOrigin = "kelvane://app";
// Large enough for a PDF sent to the printer (Base64) in one call.
inline constexpr std::size_t kMaxMessage = 8 << 20;
inline constexpr std::size_t kMaxString = 8 * 1024;

enum class Command {
  ShellOpen,
  OpenerOpenUrl,
  OpenerRevealItemInDir,
  ProcessRestart,
  UpdaterCheck,
  UpdaterDownload,
  UpdaterInstall,
  UpdaterDownloadAndInstall,
  ResourcesClose,
  PrinterPrintPdf,
};

struct Allowed {
  Command command;
  nlohmann::json args;  // validated
};

struct Refused {
  std::string error;
};

// True when `uri` is a document of our own origin (kelvane://app/...).
bool is_app_uri(std::string_view uri);

// `origin` without a path ("kelvane://app", "kelvane://app?x", "kelvane://app#y")
// as the same address with the path "/"; nullopt for anything else.
std::optional<std::string> with_root_path(std::string_view origin, std::string_view uri);

// `key` is the launch key, `sender_uri` the web view's current document.
// Returns the command or the reason it was refused.
std::variant<Allowed, Refused> authorize(std::string_view launch_key, std::string_view given_key,
                                         std::string_view sender_uri, std::string_view cmd,
                                         const nlohmann::json& args);

// The shell-open target pattern (a leading "+" after "tel:" is accepted).
bool shell_open_target_allowed(std::string_view target);
// The opener's globs: mailto:*, tel:*, http://*, https://*.
bool opener_url_allowed(std::string_view url);

// A streamed-result channel id from an argument: a number, {"__channel": n},
// {"id": n} or "__CHANNEL__:n".
std::optional<std::uint32_t> channel_id(const nlohmann::json& v);

}  // namespace kelvane::bridge
