/*
 * Tests the host settings. read_environment and parse_settings each fill a Settings and return an
 * empty string or an error message. startup_data turns the fields that are set into a JSON object
 * with camelCase keys. env builds an EnvReader from a map, so the tests never read the real
 * environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/settings.hpp"

using namespace kelvane::app;

namespace {
// The lambda owns its copy of the map, so the c_str pointers it returns stay valid while the
// reader lives. An unknown name gives nullptr.
EnvReader env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}
}  // namespace

TEST(Settings, ServerAddressFromFlagsAndEnvironment) {
  Settings s;
  // The environment is read first and the flags second, into the same Settings. The port from
  // KELVANE_LIVE_PORT survives because no flag sets it.
  ASSERT_EQ(read_environment(env({{"KELVANE_API_URL", "http://127.0.0.1:8795/api"},
                                  {"KELVANE_LIVE_PORT", "6001"}}),
                             s),
            "");
  EXPECT_EQ(s.api_url, "http://127.0.0.1:8795/api");
  // A flag given on the command line wins over the environment.
  ASSERT_EQ(
      parse_settings({"--api-url", "https://api.example.com/api", "--live-host=ws.example.com"}, s),
      "");
  EXPECT_EQ(s.api_url, "https://api.example.com/api");
  // The port comes out as a number, and the --live-host=value form is accepted as well as a
  // separate value.
  EXPECT_EQ(startup_data(s), (nlohmann::json{{"apiUrl", "https://api.example.com/api"},
                                             {"liveHost", "ws.example.com"},
                                             {"livePort", 6001}}));
  // A default Settings gives an empty object, with no null keys.
  EXPECT_EQ(startup_data(Settings{}), nlohmann::json::object());

  Settings empty;
  // An empty variable counts as unset, so api_url stays empty and no error is returned.
  EXPECT_EQ(read_environment(env({{"KELVANE_API_URL", ""}}), empty), "");
  EXPECT_FALSE(empty.api_url);
}

TEST(Settings, RefusesAddressesThatAreNotPlainHttp) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--api-url", "ftp://example.com/api"}, "--api-url must be an http:// or https:// address"},
      {{"--api-url", "/api"}, "--api-url must be an http:// or https:// address"},
      {{"--api-url", "javascript:alert(1)"}, "--api-url must be an http:// or https:// address"},
      {{"--api-url", "http://a b/api"}, "--api-url must be an http:// or https:// address"},
      {{"--api-url", "http://x\"+alert(1)+\"/"},
       "--api-url must be an http:// or https:// address"},
      {{"--api-url", "http://user:pw@example.com/api"},
       "--api-url must be an http:// or https:// address"},
      {{"--api-url", "http://example.com:99999/api"},
       "--api-url must be an http:// or https:// address"},
      {{"--api-url", "http:///api"}, "--api-url must be an http:// or https:// address"},
      {{"--api-url"}, "--api-url needs an address"},
      {{"--live-host", "a/b"}, "--live-host must be a host name or IP address"},
      {{"--live-port", "0"}, "--live-port must be a port number (1-65535)"},
      {{"--live-port", "80x"}, "--live-port must be a port number (1-65535)"},
  };
  for (const auto& c : cases) {
    Settings s;
    // The last argument names the case: the address, or the flag itself when its value is missing.
    EXPECT_EQ(parse_settings(c.args, s), c.error) << c.args.back();
  }
  Settings s;
  // Environment errors name the variable rather than the flag.
  EXPECT_EQ(read_environment(env({{"KELVANE_LIVE_PORT", "http"}}), s),
            "KELVANE_LIVE_PORT must be a port number (1-65535)");
  // An upper-case scheme, a mixed-case host, a bracketed IPv6 address with a port, and a query are
  // all valid.
  for (const char* ok : {"http://127.0.0.1:8790/api", "HTTPS://Api.Example.com",
                         "http://[::1]:8790/api", "http://localhost/api?x=1"})
    EXPECT_TRUE(valid_api_url(ok)) << ok;
}
