// The live session's own websocket framing: what it writes and what it accepts from clients.
#include <gtest/gtest.h>

#include <string>

#include "core/http/websocket_frames.hpp"

namespace kelvane::http::ws {
namespace {

// A client frame: masked, with the given first byte and payload.
std::string client_frame(std::uint8_t first, const std::string& payload) {
  // Client frames must be masked: bit 0x80 of the length byte says so, the four key bytes follow
  // the length, and each payload byte is XORed with key byte i % 4. Lengths from 126 up use only
  // the 16-bit extended form, so payloads must stay under 65536.
  const std::uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  std::string f(1, static_cast<char>(first));
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(0x80 | payload.size()));
  } else {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  for (auto m : mask) f.push_back(static_cast<char>(m));
  for (std::size_t i = 0; i < payload.size(); ++i)
    f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return f;
}

// A header is 2 bytes up to 125, 4 bytes (marker 126 plus a 16-bit length) up to 65535, and 10
// bytes (marker 127 plus a 64-bit length) above that. 0x81 is FIN plus the text opcode, and server
// frames are unmasked, so len7 carries no 0x80 bit.
TEST(WebSocketFrames, HeaderLengthsFollowThePayloadSize) {
  struct Case {
    std::size_t size;
    std::uint8_t header_size, len7;
  } cases[] = {{0, 2, 0}, {125, 2, 125}, {126, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
  for (const auto& c : cases) {
    auto h = frame_header(Opcode::text, c.size);
    EXPECT_EQ(h.size, c.header_size) << c.size;
    EXPECT_EQ(h.bytes[0], 0x81) << c.size;
    EXPECT_EQ(h.bytes[1], c.len7) << c.size;
  }
  auto h = frame_header(Opcode::text, 65536);
  // The 64-bit length occupies bytes 2 to 9, so for 0x10000 byte 7 holds 1 and bytes 8 and 9 hold
  // 0.
  EXPECT_EQ(h.bytes[7], 1);  // 0x10000, big-endian
  EXPECT_EQ(h.bytes[8], 0);
}

TEST(WebSocketFrames, ReaderJoinsFragmentsUnmasksAndPassesControlFramesBetween) {
  FrameReader reader(1024);
  // A text message is split into a non-final 0x01 frame and a final 0x80 continuation, with a ping
  // between them and a close frame last. The ping comes out first because the text message is only
  // whole after its continuation.
  std::string bytes = client_frame(0x01, "{\"ev") + client_frame(0x89, "hi") +
                      client_frame(0x80, "ent\":1}") + client_frame(0x88, "\x03\xe8");
  Incoming msg;
  // Fed a byte at a time: nothing is taken before a frame is complete.
  std::vector<Incoming> got;
  for (char ch : bytes) {
    reader.append(std::string_view(&ch, 1));
    while (reader.next(msg) == FrameReader::Result::message) got.push_back(msg);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].opcode, Opcode::ping);
  EXPECT_EQ(got[0].payload, "hi");
  EXPECT_EQ(got[1].opcode, Opcode::text);
  EXPECT_EQ(got[1].payload, "{\"event\":1}");
  EXPECT_EQ(got[2].opcode, Opcode::close);
}

TEST(WebSocketFrames, ReaderRefusesBrokenAndOversizedInput) {
  std::string unmasked = client_frame(0x81, "x");
  // Clearing bit 0x80 of the length byte removes the mask flag while leaving the key bytes in
  // place.
  unmasked[1] = static_cast<char>(unmasked[1] & 0x7F);
  // 0xC1 sets a reserved bit, opcode 3 is unassigned, a continuation cannot start a message, and a
  // ping without FIN is a fragmented control frame. 200 bytes exceed the 150 limit whether sent
  // whole or as 100 + 100.
  struct Case {
    const char* name;
    std::string bytes;
    FrameReader::Result result;
  } cases[] = {
      {"unmasked", unmasked, FrameReader::Result::protocol_error},
      {"reserved bits", client_frame(0xC1, "x"), FrameReader::Result::protocol_error},
      {"unknown opcode", client_frame(0x83, "x"), FrameReader::Result::protocol_error},
      {"continuation first", client_frame(0x80, "x"), FrameReader::Result::protocol_error},
      {"fragmented ping", client_frame(0x09, "x"), FrameReader::Result::protocol_error},
      {"too big at once", client_frame(0x81, std::string(200, 'a')), FrameReader::Result::too_big},
      {"too big in fragments",
       client_frame(0x01, std::string(100, 'a')) + client_frame(0x80, std::string(100, 'a')),
       FrameReader::Result::too_big},
  };
  for (const auto& c : cases) {
    FrameReader reader(150);
    // Only the header of an oversized frame is needed to refuse it.
    reader.append(c.bytes.substr(0, c.name == std::string("too big at once") ? 4 : c.bytes.size()));
    Incoming msg;
    auto r = reader.next(msg);
    while (r == FrameReader::Result::message) r = reader.next(msg);
    EXPECT_EQ(r, c.result) << c.name;
    // A reader that has failed keeps failing. After too_big it answers protocol_error, and after
    // any other failure it repeats the same result.
    EXPECT_EQ(reader.next(msg), c.result == FrameReader::Result::too_big
                                    ? FrameReader::Result::protocol_error
                                    : c.result)
        << c.name << ": stays failed";
  }
}

TEST(WebSocketFrames, CloseReasonIsCutWithoutSplittingACharacter) {
  std::string reason(122, 'a');
  reason += "\xc5\x82";  // one two-byte character across the limit
  // 122 bytes of 'a' plus a two-byte character give 124, and with the 2-byte code that makes 126.
  // This is over the 125-byte control payload limit, so the whole character is dropped rather than
  // half of it.
  auto payload = close_payload(4100, reason);
  // 4100 = 0x1004, written as two big-endian bytes.
  EXPECT_EQ(payload.substr(0, 2), std::string("\x10\x04", 2));
  EXPECT_EQ(payload.size(), 2u + 122u);
  EXPECT_LE(control_frame(Opcode::close, payload).size(), 2u + 125u);
}

}  // namespace
}  // namespace kelvane::http::ws
