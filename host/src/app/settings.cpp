#include "app/settings.hpp"

namespace kelvane::app {

std::string parse_settings(const std::vector<std::string>& args, Settings& s) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& slot) -> bool {
      if (auto eq = a.find('='); eq != std::string::npos) {
        slot = a.substr(eq + 1);
        return true;
      }
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    auto is = [&](const char* name) {
      return a == name || a.rfind(std::string(name) + "=", 0) == 0;
    };
    if (a == "--version" || a == "-V")
      s.show_version = true;
    else if (a == "--help" || a == "-h")
      s.show_help = true;
    else if (a == "--automation")
      s.automation = true;
    else if (a == "--allow-loopback-http")
      s.allow_loopback_http = true;
    else if (is("--bundle")) {
      if (!value(s.bundle)) return "--bundle needs a file";
    } else if (is("--update-endpoint")) {
      if (!value(s.update_endpoint)) return "--update-endpoint needs a URL";
    } else if (is("--update-pubkey")) {
      if (!value(s.update_pubkey)) return "--update-pubkey needs a key";
    } else if (is("--profile-dir")) {
      if (!value(s.profile_dir)) return "--profile-dir needs a folder";
    } else
      return "unknown option: " + a;
  }
  return {};
}

std::string help_text() {
  return R"(Usage: kelvane [OPTIONS]

Opens the Kelvane window on the embedded web client.

Options:
  -h, --help                 show this help and exit
  -V, --version              print "Kelvane <version>" and exit

Settings for tests and development (never needed by users):
  --automation               allow WebDriver automation (WebKitWebDriver)
  --bundle FILE              serve this packed asset bundle (made by kelvane-pack-assets)
                             instead of the embedded client
  --update-endpoint URL      update manifest address instead of the built-in one
  --update-pubkey BASE64     minisign public key (Base64 of the key file) instead of the built-in one
  --allow-loopback-http      let the updater use plain http to 127.0.0.1/localhost
  --profile-dir DIR          web profile folder instead of $XDG_DATA_HOME/<identifier>

Environment: XDG_DATA_HOME and XDG_CACHE_HOME locate the profile (mode 0700).
)";
}

}  // namespace kelvane::app
