/*
 * Checks authorize, which takes the expected launch key, the presented key, the sender's URI, a
 * command name and JSON arguments, and returns Allowed or Refused. One table lists permitted calls
 * and then refused ones, each refused row with a fragment of its expected error. Together they
 * cover the command list, the schemes a link may open, the exact argument sets, the launch key and
 * the sender's origin.
 */
#include <gtest/gtest.h>

#include "bridge/capability.hpp"

using namespace kelvane::bridge;
using nlohmann::json;

namespace {
const std::string kKey = "00112233445566778899aabbccddeeff";
// A page below the app origin, so a sender is judged by its origin and does not need the root
// path.
const std::string kApp = "kelvane://app/orders/1";

// error_part defaults to the empty string, which find matches at position 0, so allowed rows leave
// it out.
struct Case {
  const char* name;
  std::string key, sender, cmd;
  json args;
  bool allowed;
  const char* error_part = "";
};
}  // namespace

// Allowed rows show several rules: a null "with" is accepted, an upper-case HTTPS scheme passes
// and a tel target may hold "+". A download channel may be an object with __channel, a
// "__CHANNEL__:" string or a number.
TEST(Capability, AllowsExactlyTheListedCalls) {
  const Case cases[] = {
      {"shell open https", kKey, kApp, "plugin:shell|open", {{"path", "https://example.com/x"}}, true},
      {"shell open mailto", kKey, kApp, "plugin:shell|open", {{"path", "mailto:jan@example.com"}}, true},
      {"shell open tel with +", kKey, kApp, "plugin:shell|open", {{"path", "tel:+48123456789"}}, true},
      {"shell open with null", kKey, kApp, "plugin:shell|open", {{"path", "https://a.example"}, {"with", nullptr}}, true},
      {"opener url", kKey, kApp, "plugin:opener|open_url", {{"url", "HTTPS://example.com"}}, true},
      {"opener reveal", kKey, kApp, "plugin:opener|reveal_item_in_dir", {{"path", "/tmp/x.pdf"}}, true},
      {"restart", kKey, kApp, "plugin:process|restart", json::object(), true},
      {"restart no args", kKey, kApp, "plugin:process|restart", nullptr, true},
      {"check", kKey, kApp, "plugin:updater|check", json::object(), true},
      {"download", kKey, kApp, "plugin:updater|download", {{"rid", 1}, {"onEvent", {{"__channel", 7}}}}, true},
      {"download channel string", kKey, kApp, "plugin:updater|download", {{"rid", 1}, {"onEvent", "__CHANNEL__:9"}}, true},
      {"install", kKey, kApp, "plugin:updater|install", {{"updateRid", 1}, {"bytesRid", 2}}, true},
      {"download and install", kKey, kApp, "plugin:updater|download_and_install", {{"rid", 3}, {"onEvent", 4}}, true},
      {"close", kKey, kApp, "plugin:resources|close", {{"rid", 3}}, true},

      {"shell execute", kKey, kApp, "plugin:shell|execute", {{"program", "sh"}}, false, "command not allowed"},
      {"shell spawn", kKey, kApp, "plugin:shell|spawn", {{"program", "sh"}}, false, "command not allowed"},
      {"process exit", kKey, kApp, "plugin:process|exit", {{"code", 0}}, false, "command not allowed"},
      {"window core", kKey, kApp, "plugin:window|close", json::object(), false, "command not allowed"},
      {"shell open file", kKey, kApp, "plugin:shell|open", {{"path", "file:///etc/passwd"}}, false, "target not allowed"},
      {"shell open with", kKey, kApp, "plugin:shell|open", {{"path", "https://example.com"}, {"with", "firefox"}}, false, "not allowed"},
      {"shell open ftp", kKey, kApp, "plugin:shell|open", {{"path", "ftp://example.com/x"}}, false, "target not allowed"},
      {"shell open bare https", kKey, kApp, "plugin:shell|open", {{"path", "https://"}}, false, "target not allowed"},
      {"shell open newline", kKey, kApp, "plugin:shell|open", {{"path", "https://a.example/\n--x"}}, false, "target not allowed"},
      {"opener javascript", kKey, kApp, "plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, false, "not allowed"},
      {"opener file", kKey, kApp, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, false, "not allowed"},
      {"unknown argument", kKey, kApp, "plugin:shell|open", {{"path", "https://a.example"}, {"cwd", "/"}}, false, "invalid arguments"},
      {"check with options", kKey, kApp, "plugin:updater|check", {{"allowDowngrades", true}}, false, "invalid arguments"},
      {"download no channel", kKey, kApp, "plugin:updater|download", {{"rid", 1}}, false, "invalid arguments"},
      {"rid zero", kKey, kApp, "plugin:resources|close", {{"rid", 0}}, false, "invalid arguments"},
      {"wrong key", "ffffffffffffffffffffffffffffffff", kApp, "plugin:process|restart", json::object(), false, "launch key"},
      {"short key", "0011", kApp, "plugin:process|restart", json::object(), false, "launch key"},
      {"foreign origin", kKey, "https://evil.example/", "plugin:shell|open", {{"path", "https://a.example"}}, false, "only accepted"},
      {"look-alike origin", kKey, "kelvane://app.evil/", "plugin:process|restart", json::object(), false, "only accepted"},
  };
  for (const auto& c : cases) {
    auto v = authorize(kKey, c.key, c.sender, c.cmd, c.args);
    if (c.allowed) {
      // gtest builds this message only on failure, when v is not Allowed and therefore holds
      // Refused, so std::get cannot throw here.
      EXPECT_TRUE(std::holds_alternative<Allowed>(v)) << c.name << ": " << std::get<Refused>(v).error;
    } else {
      // ASSERT leaves the whole test if a call meant to be refused is allowed, before
      // std::get<Refused> below could throw. The remaining cases are then not run.
      ASSERT_TRUE(std::holds_alternative<Refused>(v)) << c.name;
      // Matching a fragment keeps the test independent of the full wording of each error.
      EXPECT_NE(std::get<Refused>(v).error.find(c.error_part), std::string::npos)
          << c.name << ": " << std::get<Refused>(v).error;
    }
  }
}
