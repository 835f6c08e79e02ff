/*
 * Turns command-line arguments and KELVANE_* environment variables into a Settings value, and
 * turns that value into the JSON start-up data for the page. Both readers store address values
 * through the set_* helpers. These check the value with valid_api_url, valid_host or parse_port
 * and return an error text that starts with the option or variable name, or an empty string on
 * success. Each reader stops at its first error and keeps what it already stored. Calling
 * read_environment before parse_settings lets a later flag overwrite the environment's value.
 */
#include "app/settings.hpp"

#include <cctype>
#include <charconv>

namespace kelvane::app {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<int> parse_port(const std::string& v) {
  int port = 0;
  // from_chars takes no leading space or plus sign, and the end check rejects trailing text. So
  // "8790" gives 8790, while "80x", "0", "70000" and an overflowing value give nullopt.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
  if (ec != std::errc() || end != v.data() + v.size() || port < 1 || port > 65535)
    return std::nullopt;
  return port;
}

// The caller passes its own spelling of the name so the message points at the flag or variable
// that was wrong.
std::string set_api_url(const std::string& v, const char* name, Settings& s) {
  if (!valid_api_url(v)) return std::string(name) + " must be an http:// or https:// address";
  s.api_url = v;
  return {};
}

std::string set_live_host(const std::string& v, const char* name, Settings& s) {
  if (!valid_host(v)) return std::string(name) + " must be a host name or IP address";
  s.live_host = v;
  return {};
}

std::string set_live_port(const std::string& v, const char* name, Settings& s) {
  auto port = parse_port(v);
  if (!port) return std::string(name) + " must be a port number (1-65535)";
  s.live_port = *port;
  return {};
}

}  // namespace

bool valid_host(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  // A bracketed host such as "[::1]" needs at least one character between the brackets. Inside,
  // only hex digits, ':' and '.' are accepted, and their order is not checked.
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < h.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(h[i]);
      if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    }
    return true;
  }
  if (h.front() == '.' || h.front() == '-') return false;
  for (unsigned char c : h)
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  return true;
}

bool valid_api_url(const std::string& url) {
  if (url.size() > 2048) return false;
  // Rejects spaces, control characters, DEL, every non-ASCII byte, backslash, double quote and
  // angle brackets.
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"' || c == '<' || c == '>') return false;
  std::string l = lower(url);
  std::size_t rest;
  if (l.rfind("http://", 0) == 0)
    rest = 7;
  else if (l.rfind("https://", 0) == 0)
    rest = 8;
  else
    return false;
  std::string authority = url.substr(rest, url.find_first_of("/?#", rest) - rest);
  if (authority.find('@') != std::string::npos) return false;  // no credentials in the address
  std::string host = authority;
  // A bracketed host keeps its brackets for valid_host. Anything after ']' must be ':' and a valid
  // port, so "[::1]:8443" passes while "[::1]x" and "[::1]:" fail.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(0, close + 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !parse_port(after.substr(1)))) return false;
  } else if (auto colon = authority.find(':'); colon != std::string::npos) {
    host = authority.substr(0, colon);
    if (!parse_port(authority.substr(colon + 1))) return false;
  }
  return valid_host(host);
}

std::string parse_settings(const std::vector<std::string>& args, Settings& s) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Accepts "--opt=value" and "--opt value". In the second form it advances i so the value is
    // not read as an option, and it returns false only when no argument follows. "--bundle="
    // yields an empty string.
    auto value = [&](std::optional<std::string>& slot) -> bool {
      if (auto eq = a.find('='); eq != std::string::npos) {
        slot = a.substr(eq + 1);
        return true;
      }
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    // Matches the exact flag or the flag followed by '=', so "--bundlex" is not taken for
    // "--bundle".
    auto is = [&](const char* name) {
      return a == name || a.rfind(std::string(name) + "=", 0) == 0;
    };
    std::optional<std::string> v;
    if (a == "--version" || a == "-V")
      s.show_version = true;
    else if (a == "--help" || a == "-h")
      s.show_help = true;
    else if (a == "--automation")
      s.automation = true;
    else if (a == "--allow-loopback-http")
      s.allow_loopback_http = true;
    else if (is("--bundle")) {
      // The bundle, update and profile values are stored unvalidated, and a repeated option
      // overwrites the earlier value.
      if (!value(s.bundle)) return "--bundle needs a file";
    } else if (is("--update-endpoint")) {
      if (!value(s.update_endpoint)) return "--update-endpoint needs a URL";
    } else if (is("--update-pubkey")) {
      if (!value(s.update_pubkey)) return "--update-pubkey needs a key";
    } else if (is("--profile-dir")) {
      if (!value(s.profile_dir)) return "--profile-dir needs a folder";
    } else if (is("--api-url")) {
      if (!value(v)) return "--api-url needs an address";
      if (auto err = set_api_url(*v, "--api-url", s); !err.empty()) return err;
    } else if (is("--live-host")) {
      if (!value(v)) return "--live-host needs a host";
      if (auto err = set_live_host(*v, "--live-host", s); !err.empty()) return err;
    } else if (is("--live-port")) {
      if (!value(v)) return "--live-port needs a port";
      if (auto err = set_live_port(*v, "--live-port", s); !err.empty()) return err;
    } else
      return "unknown option: " + a;
  }
  return {};
}

std::string read_environment(const EnvReader& get, Settings& s) {
  auto read = [&](const char* name) -> std::optional<std::string> {
    const char* v = get(name);
    // A null or empty variable counts as unset and leaves the field untouched.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  if (auto v = read("KELVANE_API_URL"))
    if (auto err = set_api_url(*v, "KELVANE_API_URL", s); !err.empty()) return err;
  if (auto v = read("KELVANE_LIVE_HOST"))
    if (auto err = set_live_host(*v, "KELVANE_LIVE_HOST", s); !err.empty()) return err;
  if (auto v = read("KELVANE_LIVE_PORT"))
    if (auto err = set_live_port(*v, "KELVANE_LIVE_PORT", s); !err.empty()) return err;
  return {};
}

nlohmann::json startup_data(const Settings& s) {
  // Starts as an explicit object so the page gets {} rather than null when nothing was given. The
  // port goes out as a JSON number.
  nlohmann::json d = nlohmann::json::object();
  if (s.api_url) d["apiUrl"] = *s.api_url;
  if (s.live_host) d["liveHost"] = *s.live_host;
  if (s.live_port) d["livePort"] = *s.live_port;
  return d;
}

std::string help_text() {
  return R"(Usage: kelvane [OPTIONS]

Opens the Kelvane window on the embedded web client.

Options:
  -h, --help                 show this help and exit
  -V, --version              print "Kelvane <version>" and exit
  --api-url URL              the server's API address, e.g. http://127.0.0.1:8790/api
                             (default: the one built into the client)
  --live-host HOST           host of the live-event socket (default: the API address's host)
  --live-port PORT           port of the live-event socket (default: the API address's port)

Settings for tests and development (never needed by users):
  --automation               allow WebDriver automation (WebKitWebDriver)
  --bundle FILE              serve this packed asset bundle (made by kelvane-pack-assets)
                             instead of the embedded client
  --update-endpoint URL      update manifest address instead of the built-in one
  --update-pubkey BASE64     minisign public key (Base64 of the key file) instead of the built-in one
  --allow-loopback-http      let the updater use plain http to 127.0.0.1/localhost
  --profile-dir DIR          web profile folder instead of $XDG_DATA_HOME/<identifier>

Environment: KELVANE_API_URL, KELVANE_LIVE_HOST and KELVANE_LIVE_PORT set the options of the
same name (an option given on the command line wins). XDG_DATA_HOME and XDG_CACHE_HOME locate
the profile (mode 0700). KELVANE_TRACE_STARTUP=1 prints each start-up step with its time (benchmarks).
)";
}

}  // namespace kelvane::app
