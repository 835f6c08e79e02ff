// Command-line and environment settings (all optional; the test-only ones are marked in --help).
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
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
  // Where the page finds the server; unset = the client's built-in default.
  std::optional<std::string> api_url;
  std::optional<std::string> live_host;
  std::optional<int> live_port;
};

// Returns an error text for unknown, incomplete or invalid options.
std::string parse_settings(const std::vector<std::string>& args, Settings& out);
// Reads KELVANE_API_URL, KELVANE_LIVE_HOST and KELVANE_LIVE_PORT through `get`
// (empty values count as unset); flags parsed afterwards win. Returns an error text.
using EnvReader = std::function<const char*(const char*)>;
std::string read_environment(const EnvReader& get, Settings& out);
std::string help_text();

// The start-up data handed to the page (only the settings that were given).
nlohmann::json startup_data(const Settings& s);

// An absolute http(s) address with a host, no spaces or control characters.
bool valid_api_url(const std::string& url);
// A host name, IPv4 address or bracketed IPv6 address.
bool valid_host(const std::string& host);

}  // namespace kelvane::app
