// Websocket framing after the upgrade: the live session writes its own frames
// so that every pending event of a connection leaves in one gathered write,
// and reads the client's masked frames itself (a second writer next to a
// library stream could interleave its control frames with ours).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::http::ws {

enum class Opcode : std::uint8_t {
  continuation = 0x0,
  text = 0x1,
  binary = 0x2,
  close = 0x8,
  ping = 0x9,
  pong = 0xA,
};

// Header of one unmasked, unfragmented server frame: 2, 4 or 10 bytes.
struct Header {
  std::array<std::uint8_t, 10> bytes{};
  std::uint8_t size = 0;
};
Header frame_header(Opcode opcode, std::size_t payload_size);

// A whole control frame (close, ping or pong) with its payload, at most 125 bytes of it.
std::string control_frame(Opcode opcode, std::string_view payload);
// The payload of a close frame: the code, then the reason cut to what fits.
std::string close_payload(std::uint16_t code, std::string_view reason);

// One complete message or control frame from the client.
struct Incoming {
  Opcode opcode = Opcode::text;  // text, binary, close, ping or pong
  std::string payload;           // unmasked; fragments joined
};

// Reads client frames out of the bytes received so far.
class FrameReader {
 public:
  enum class Result { need_more, message, protocol_error, too_big };

  explicit FrameReader(std::size_t max_message) : max_message_(max_message) {}

  void append(std::string_view bytes) {
    if (!failed_) buffer_.append(bytes);
  }
  // The next complete message, if the bytes hold one. After an error the
  // connection is to be closed (1002 or 1009); the reader stays in error.
  Result next(Incoming& out);

 private:
  std::size_t max_message_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool in_message_ = false;  // between a non-final data frame and its last fragment
  Opcode message_opcode_ = Opcode::text;
  std::string message_;
};

}  // namespace kelvane::http::ws
