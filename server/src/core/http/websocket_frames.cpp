/*
 * Encodes outgoing frame headers and close payloads, and decodes client frames one piece at a
 * time. FrameReader keeps the received bytes with a read position and returns one control frame or
 * one reassembled data message per call. It stays failed after the first violation. Callers append
 * bytes, then call next until it reports need_more.
 */
#include "core/http/websocket_frames.hpp"

#include <algorithm>

namespace kelvane::http::ws {

Header frame_header(Opcode opcode, std::size_t payload_size) {
  Header h;
  // 0x80 sets FIN and the opcode fills the low bits. The shortest length form is used: for
  // example, 300 bytes gives 126 then 0x01 0x2C, a 4-byte header.
  h.bytes[0] = 0x80 | static_cast<std::uint8_t>(opcode);
  if (payload_size < 126) {
    h.bytes[1] = static_cast<std::uint8_t>(payload_size);
    h.size = 2;
  } else if (payload_size <= 0xFFFF) {
    h.bytes[1] = 126;
    h.bytes[2] = static_cast<std::uint8_t>(payload_size >> 8);
    h.bytes[3] = static_cast<std::uint8_t>(payload_size);
    h.size = 4;
  } else {
    h.bytes[1] = 127;
    auto n = static_cast<std::uint64_t>(payload_size);
    for (int i = 0; i < 8; ++i) h.bytes[2 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    h.size = 10;
  }
  return h;
}

std::string control_frame(Opcode opcode, std::string_view payload) {
  // Control payloads may not exceed 125 bytes, so longer input is cut.
  payload = payload.substr(0, 125);
  Header h = frame_header(opcode, payload.size());
  std::string frame(reinterpret_cast<const char*>(h.bytes.data()), h.size);
  frame.append(payload);
  return frame;
}

std::string close_payload(std::uint16_t code, std::string_view reason) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  // 123 reason bytes plus the 2-byte code fill the 125-byte control payload.
  reason = reason.substr(0, 123);
  // Never cut a UTF-8 sequence in half: drop continuation bytes at the cut.
  if (reason.size() == 123)
    while (!reason.empty() && (static_cast<unsigned char>(reason.back()) & 0xC0) == 0x80)
      reason.remove_suffix(1);
  // A lead byte left last has nothing after it. For example, a 3-byte character at offsets 121 to
  // 123 keeps its lead after the loop and loses it here.
  if (!reason.empty() && static_cast<unsigned char>(reason.back()) >= 0xC0) reason.remove_suffix(1);
  payload.append(reason);
  return payload;
}

FrameReader::Result FrameReader::next(Incoming& out) {
  if (failed_) return Result::protocol_error;
  auto fail = [&](Result r) {
    failed_ = true;
    buffer_.clear();
    pos_ = 0;
    return r;
  };
  for (;;) {
    const std::size_t avail = buffer_.size() - pos_;
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer_.data()) + pos_;
    if (avail < 2) break;
    const bool fin = p[0] & 0x80;
    if (p[0] & 0x70) return fail(Result::protocol_error);  // no extension was negotiated
    const auto opcode = static_cast<Opcode>(p[0] & 0x0F);
    if (!(p[1] & 0x80)) return fail(Result::protocol_error);  // clients must mask
    std::uint64_t len = p[1] & 0x7F;
    std::size_t header = 2;
    if (len == 126) {
      if (avail < 4) break;
      len = (std::uint64_t{p[2]} << 8) | p[3];
      header = 4;
    } else if (len == 127) {
      if (avail < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
      header = 10;
    }
    const bool control = static_cast<std::uint8_t>(opcode) & 0x8;
    if (control) {
      if (!fin || len > 125) return fail(Result::protocol_error);
      if (opcode != Opcode::close && opcode != Opcode::ping && opcode != Opcode::pong)
        return fail(Result::protocol_error);
    } else {
      if (opcode != Opcode::continuation && opcode != Opcode::text && opcode != Opcode::binary)
        return fail(Result::protocol_error);
      // A continuation frame belongs only inside a fragmented message, and a text or binary frame
      // only outside one. The size check below uses min so the allowance never underflows: with a
      // limit of 16384 and 16000 bytes joined, 384 more bytes are admitted.
      if ((opcode == Opcode::continuation) != in_message_) return fail(Result::protocol_error);
      // Refused on the declared size, before the bytes arrive.
      if (len > max_message_ - std::min(max_message_, message_.size()))
        return fail(Result::too_big);
    }
    // By this point len is bounded by max_message_ or by 125, so this sum cannot wrap.
    if (avail < header + 4 + len) break;
    const std::uint8_t* mask = p + header;
    const char* data = reinterpret_cast<const char*>(p + header + 4);
    std::string payload(data, static_cast<std::size_t>(len));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= static_cast<char>(mask[i % 4]);
    // pos_ moves before any return, so a control frame between fragments leaves message_ intact
    // and the next call resumes after it.
    pos_ += header + 4 + static_cast<std::size_t>(len);

    if (control) {
      out.opcode = opcode;
      out.payload = std::move(payload);
      return Result::message;
    }
    if (!in_message_) message_opcode_ = opcode;
    message_.append(payload);
    in_message_ = !fin;
    if (fin) {
      out.opcode = message_opcode_;
      out.payload = std::move(message_);
      message_.clear();
      return Result::message;
    }
  }
  // Keep only the unread tail.
  buffer_.erase(0, pos_);
  // Consumed bytes are dropped only here, once no complete frame remains, so several messages from
  // one read are returned without shifting the buffer each time.
  pos_ = 0;
  return Result::need_more;
}

}  // namespace kelvane::http::ws
