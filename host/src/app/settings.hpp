// Command-line settings (all optional; the test-only ones are marked in --help).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kelvane::app {

struct Settings {
  bool show_version = false;
  bool show_help = false;
  bool automation = false;
  bool allow_loopback_http = false;
  std::optional<std::string> bundle;
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_pubkey;
  std::optional<std::string> profile_dir;
};

// Returns an error text for unknown or incomplete options.
std::string parse_settings(const std::vector<std::string>& args, Settings& out);
std::string help_text();

}  // namespace kelvane::app
