/*
 * Tests the page bridge's message parser and the app URI helper. json_depth counts bracket nesting
 * outside JSON strings, and parse_message yields either a Message or a Refused that carries an
 * error text. with_root_path adds the root path to a bare app origin. error_of runs a body against
 * the fixed key and returns the refusal text, or an empty string when the body was accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/capability.hpp"
#include "bridge/message.hpp"

using namespace kelvane::bridge;

namespace {
const std::string kKey = "00112233445566778899aabbccddeeff";

// Builds depth opening brackets, then inner, then as many closing ones; nested(2, "x") gives
// "[[x]]", which has a depth of 2.
std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string error_of(std::string_view body) {
  auto r = parse_message(body, kKey);
  auto* refused = std::get_if<Refused>(&r);
  return refused ? refused->error : "";
}
}  // namespace

TEST(BridgeMessage, DepthIsCountedOutsideStringsOnly) {
  EXPECT_EQ(json_depth(""), 0u);
  // Four levels: the object, its array, the object inside that array and the empty array.
  EXPECT_EQ(json_depth(R"({"a":[1,{"b":[]}]})"), 4u);
  // Every bracket and brace sits inside the string value, and the escaped quote does not end that
  // string, so only the outer object counts.
  EXPECT_EQ(json_depth(R"({"a":"[[[[{{{{\"[[["})"), 1u);
  // The first string is one escaped backslash, so its closing quote is real. In the second string
  // the escaped quote keeps the "]" inside it, which leaves three array levels.
  EXPECT_EQ(json_depth(R"(["\\",[["\\\"]"]]])"), 3u);
  // The count is exact at the cap and one past it, so the counter neither stops nor clamps at
  // kMaxDepth.
  EXPECT_EQ(json_depth(nested(kMaxDepth)), kMaxDepth);
  EXPECT_EQ(json_depth(nested(kMaxDepth + 1)), kMaxDepth + 1);
}

TEST(BridgeMessage, RefusesHostileShapesBeforeBuildingThem) {
  // The expected error is the depth one, not the key one, so depth is judged before the key is
  // compared.
  const std::string deep_args = R"({"key":"x","cmd":"x","args":)" + nested(400'000) + "}";
  // With the right key, the outer object, the args object and 60 brackets make 62 levels, and this
  // is still refused.
  const std::string deep_but_keyed =
      R"({"key":")" + kKey + R"(","cmd":"plugin:shell|open","args":{"path":)" + nested(60) + "}}";
  const struct {
    const char* name;
    std::string body;
    const char* error;
  } cases[] = {
      {"400,000 levels with a wrong key", deep_args, "host call nested too deeply"},
      {"too deep with the right key", deep_but_keyed, "host call nested too deeply"},
      {"unclosed nesting", std::string(500'000, '['), "host call nested too deeply"},
      {"over the size cap", std::string(kMaxMessage + 1, ' '), "host call too large"},
      {"not JSON", "{key:", "malformed host call"},
      {"not an object", R"(["k","c"])", "malformed host call"},
      {"no key", R"({"cmd":"plugin:process|restart"})", "invalid launch key"},
      {"key not a string", R"({"key":1,"cmd":"plugin:process|restart"})", "invalid launch key"},
      {"wrong key, args never read",
       R"({"key":"00112233445566778899aabbccddeefe","cmd":"x","args":[1]})", "invalid launch key"},
      {"short key", R"({"key":"0011","cmd":"x"})", "invalid launch key"},
      {"no command", R"({"key":")" + kKey + R"("})", "malformed host call"},
      {"args an array", R"({"key":")" + kKey + R"(","cmd":"c","args":[]})",
       "invalid arguments for c"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.error) << c.name;
}

TEST(BridgeMessage, GivesTheCommandAndArgumentsOfAKeyedCall) {
  auto r =
      parse_message(R"({"key":")" + kKey +
                        R"(","cmd":"plugin:shell|open","args":{"path":"https://a.example/[x]"}})",
                    kKey);
  ASSERT_TRUE(std::holds_alternative<Message>(r));
  auto& m = std::get<Message>(r);
  EXPECT_EQ(m.cmd, "plugin:shell|open");
  EXPECT_EQ(m.args["path"], "https://a.example/[x]");

  // Without args the message still carries an empty object, not null.
  auto bare = parse_message(R"({"key":")" + kKey + R"(","cmd":"plugin:process|restart"})", kKey);
  ASSERT_TRUE(std::holds_alternative<Message>(bare));
  EXPECT_TRUE(std::get<Message>(bare).args.is_object());
}

// An empty expected key refuses even a presented key that matches it.
TEST(BridgeMessage, AnEmptyLaunchKeyAcceptsNothing) {
  EXPECT_EQ(std::get<Refused>(parse_message(R"({"key":"","cmd":"c"})", "")).error,
            "invalid launch key");
}

// Only the exact origin, alone or followed by a query or fragment, gains "/". A path, a longer
// host such as "apple" or another scheme gives nullopt.
TEST(AppUri, TheBareOriginGetsTheRootPath) {
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://app"), "kelvane://app/");
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://app?x=1"), "kelvane://app/?x=1");
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://app#top"), "kelvane://app/#top");
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://app/"), std::nullopt);
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://app/orders/1"), std::nullopt);
  EXPECT_EQ(with_root_path(kOrigin, "kelvane://apple"), std::nullopt);
  EXPECT_EQ(with_root_path(kOrigin, "https://app"), std::nullopt);
}
