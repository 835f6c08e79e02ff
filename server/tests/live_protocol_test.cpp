/*
 * Tests the channel protocol helpers: channel signatures and their verification, validation of
 * socket ids and channel names, parsing private channel names into a kind and an id and printing
 * them back, handshake target checks, and frame encoding. Most tests run a table of cases and
 * report the failing case by name.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "core/live/protocol.hpp"

namespace kelvane::live {
namespace {

using nlohmann::json;

// The protocol's published example of a private-channel signature.
TEST(LiveSignature, MatchesTheProtocolReferenceVector) {
  EXPECT_EQ(
      sign_channel("278d425bdf160c739803", "7ada5a610fc98c20e325", "1234.1234", "private-foobar"),
      "278d425bdf160c739803:58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4");
}

TEST(LiveSignature, VerifyAcceptsOnlyTheExactSignature) {
  const std::string good = sign_channel("key", "secret", "1.2", "private-company.1.production");
  EXPECT_TRUE(verify_channel_auth("key", "secret", "1.2", "private-company.1.production", good));
  // upper is the whole signature in upper case. The refused case keeps the lower-case "key:"
  // prefix and uses only the hex after it, so the hex case is the only difference.
  std::string upper = good;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* what;
    std::string key, secret, socket, channel, auth;
  };
  const Case refused[] = {
      {"other socket", "key", "secret", "1.3", "private-company.1.production", good},
      {"other channel", "key", "secret", "1.2", "private-company.2.production", good},
      {"other secret", "key", "secret2", "1.2", "private-company.1.production", good},
      {"other key", "key2", "secret", "1.2", "private-company.1.production", good},
      {"truncated", "key", "secret", "1.2", "private-company.1.production",
       good.substr(0, good.size() - 1)},
      {"upper-case hex", "key", "secret", "1.2", "private-company.1.production",
       "key:" + upper.substr(4)},
      {"empty", "key", "secret", "1.2", "private-company.1.production", ""},
  };
  // Each refused case changes exactly one input away from the good signature.
  for (const auto& c : refused)
    EXPECT_FALSE(verify_channel_auth(c.key, c.secret, c.socket, c.channel, c.auth)) << c.what;
}

TEST(LiveNames, SocketIds) {
  // A socket id is two runs of digits joined by one dot. Signs, spaces, commas, letters, extra
  // dots and over-long parts are refused, while zeros are allowed.
  for (const char* ok : {"1.2", "123456.987654", "0.0"}) EXPECT_TRUE(is_valid_socket_id(ok)) << ok;
  for (const char* bad : {"", "1", "1.", ".1", "1.2.3", "a.1", "1.2 ", "-1.2", "1,2",
                          "1234567890123456789012345.12345678901234567890"})
    EXPECT_FALSE(is_valid_socket_id(bad)) << bad;
  // Random ids are checked 100 times against the same rule.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(is_valid_socket_id(make_socket_id()));
}

TEST(LiveNames, PrivateChannelsOfTheCatalog) {
  struct Case {
    const char* name;
    std::optional<ChannelRef> expected;
  };
  // Ids must be positive decimals with no leading zero, sign or extra segment. Each kind needs its
  // exact suffix, and a 20-digit id, too large for a 64-bit integer, is refused.
  const Case cases[] = {
      {"private-company.7.production", ChannelRef{ChannelKind::company_production, 7}},
      {"private-order.123.production", ChannelRef{ChannelKind::order_production, 123}},
      {"private-board.9", ChannelRef{ChannelKind::board, 9}},
      {"private-conversation.44", ChannelRef{ChannelKind::conversation, 44}},
      {"private-user.5.messages", ChannelRef{ChannelKind::user_messages, 5}},
      {"private-company.9223372036854775.production",
       ChannelRef{ChannelKind::company_production, 9223372036854775}},
      // Outside the catalog or malformed ids.
      {"company.7.production", std::nullopt},
      {"presence-company.7.production", std::nullopt},
      {"private-encrypted-board.9", std::nullopt},
      {"private-company.07.production", std::nullopt},
      {"private-company.0.production", std::nullopt},
      {"private-company.-1.production", std::nullopt},
      {"private-company.+1.production", std::nullopt},
      {"private-company..production", std::nullopt},
      {"private-company.1.2.production", std::nullopt},
      {"private-company.1.productions", std::nullopt},
      {"private-company.99999999999999999999.production", std::nullopt},
      {"private-board.9.extra", std::nullopt},
      {"private-user.5", std::nullopt},
      {"private-user.5.messages;x", std::nullopt},
      {"private-board.9 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_private_channel(c.name), c.expected) << c.name;

  // Every name that parses must print back exactly as written, so parsing and channel_wire_name
  // agree on valid names.
  for (const auto& c : cases)
    if (c.expected) {
      EXPECT_EQ(channel_wire_name(*c.expected), c.name);
    }
}

TEST(LiveNames, ChannelNameCharactersAndLength) {
  // The allowed punctuation includes underscore, hyphen, equals, at, comma, dot and semicolon;
  // slash and non-ASCII letters are refused. 164 characters is the longest accepted name.
  EXPECT_TRUE(is_valid_channel_name("private-a_b-c=d@e,f.g;h"));
  EXPECT_FALSE(is_valid_channel_name("private-a/b"));
  EXPECT_FALSE(is_valid_channel_name("private-ä"));
  EXPECT_TRUE(is_valid_channel_name(std::string(164, 'a')));
  EXPECT_FALSE(is_valid_channel_name(std::string(165, 'a')));
}

TEST(LiveHandshake, TargetChecks) {
  struct Case {
    const char* target;
    std::optional<ErrorCode> error;
  };
  // The app must be exactly the segment after /app/, and the protocol parameter must be exactly 7
  // wherever it sits in the query. A missing or differently named parameter gives
  // unsupported_protocol.
  const Case cases[] = {
      {"/app/kelvane?protocol=7&client=js&version=8.4.0&flash=false", std::nullopt},
      {"/app/kelvane?client=js&protocol=7", std::nullopt},
      {"/app/other?protocol=7", ErrorCode::app_does_not_exist},
      {"/app/kelvane/x?protocol=7", ErrorCode::app_does_not_exist},
      {"/app/?protocol=7", ErrorCode::app_does_not_exist},
      {"/apps/kelvane?protocol=7", ErrorCode::app_does_not_exist},
      {"/app/kelvane", ErrorCode::unsupported_protocol},
      {"/app/kelvane?protocol=6", ErrorCode::unsupported_protocol},
      {"/app/kelvane?protocol=77", ErrorCode::unsupported_protocol},
      {"/app/kelvane?xprotocol=7", ErrorCode::unsupported_protocol},
  };
  for (const auto& c : cases) {
    auto err = check_handshake_target(c.target, "kelvane");
    EXPECT_EQ(err.has_value(), c.error.has_value()) << c.target;
    // Codes are compared only when both sides hold an error; a mismatch in presence has already
    // failed above.
    if (err && c.error) {
      EXPECT_EQ(err->code, *c.error) << c.target;
    }
  }
}

// Connection-established, event and subscription-error frames carry data as a string that must be
// parsed a second time. The error checks below read code straight from data.
TEST(LiveFrames, DataTravelsAsAJsonString) {
  auto established = json::parse(encode_connection_established("12.34"));
  EXPECT_EQ(established["event"], "pusher:connection_established");
  ASSERT_TRUE(established["data"].is_string());
  auto data = json::parse(established["data"].get<std::string>());
  EXPECT_EQ(data["socket_id"], "12.34");
  EXPECT_EQ(data["activity_timeout"], kActivityTimeoutSeconds);

  auto event = json::parse(encode_event(".production.updated", "private-company.1.production",
                                        R"({"action":"order.moved","order_id":5})"));
  EXPECT_EQ(event["event"], ".production.updated");
  EXPECT_EQ(event["channel"], "private-company.1.production");
  EXPECT_EQ(json::parse(event["data"].get<std::string>())["order_id"], 5);

  auto error = json::parse(encode_error(4001, "Application does not exist"));
  EXPECT_EQ(error["data"]["code"], 4001);
  // With no code given, the error frame's code is JSON null.
  EXPECT_TRUE(json::parse(encode_error(std::nullopt, "x"))["data"]["code"].is_null());

  auto refused =
      json::parse(encode_subscription_error("private-board.1", 401, "Invalid signature"));
  EXPECT_EQ(refused["channel"], "private-board.1");
  EXPECT_EQ(json::parse(refused["data"].get<std::string>())["status"], 401);
}

}  // namespace
}  // namespace kelvane::live
