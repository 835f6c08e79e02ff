/*
 * Reads minisign key and signature files, given as text or wrapped in Base64, into fixed-size
 * fields, then checks a file against them with libsodium. Parsing only splits lines and checks
 * lengths and algorithm tags. verify requires matching key ids, an Ed25519 signature over the file
 * or over its BLAKE2b-512 digest, and a global signature over the signature bytes plus the trusted
 * comment. trusted_comment_binds then ties that signed comment to a release version and target.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace kelvane::update {
namespace {
bool set_error(std::string* e, const char* why) {
  if (e) *e = why;
  return false;
}

std::optional<std::string> b64decode(std::string_view in, std::size_t max_len) {
  // max_len is the output capacity. A decode that would need more space fails, which caps how
  // large each field may be.
  std::string out(max_len, '\0');
  std::size_t n = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), in.data(),
                        in.size(), "\r\n \t", &n, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Decoding must consume the whole input, so trailing text that is not Base64 is refused rather
  // than ignored.
  if (end != in.data() + in.size()) return std::nullopt;
  out.resize(n);
  return out;
}

// Text files arrive as-is or wrapped in one more layer of Base64.
std::optional<std::string> unwrap(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.remove_suffix(1);
  if (s.substr(0, 18) == "untrusted comment:") return std::string(s);
  if (s.size() > 64 * 1024) return std::nullopt;
  // Decoded Base64 is never longer than its text, so the input size is enough capacity.
  return b64decode(s, s.size());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}
}  // namespace

// For example, id[7] = 0xAB and id[0] = 0x01 give a 16-digit string that begins AB and ends 01.
std::string hex_key_id(const std::array<std::uint8_t, 8>& id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {  // stored little-endian, shown most significant first
    out.push_back(digits[id[std::size_t(i)] >> 4]);
    out.push_back(digits[id[std::size_t(i)] & 15]);
  }
  return out;
}

std::optional<PublicKey> parse_public_key(std::string_view input, std::string* error) {
  auto text = unwrap(input);
  if (!text) return set_error(error, "public key is not valid Base64"), std::nullopt;
  auto lines = lines_of(*text);
  if (lines.size() != 2 || lines[0].rfind("untrusted comment:", 0) != 0)
    return set_error(error, "public key is not a minisign public key"), std::nullopt;
  auto raw = b64decode(lines[1], 64);
  // The 42 bytes are a two-byte algorithm tag, an eight-byte key id and the 32-byte Ed25519 key,
  // matching the offsets copied below.
  if (!raw || raw->size() != 42)
    return set_error(error, "public key has a bad length"), std::nullopt;
  if (raw->compare(0, 2, "Ed") != 0)
    return set_error(error, "public key algorithm is not Ed25519"), std::nullopt;
  PublicKey pk;
  std::memcpy(pk.key_id.data(), raw->data() + 2, 8);
  std::memcpy(pk.key.data(), raw->data() + 10, 32);
  return pk;
}

std::optional<Signature> parse_signature(std::string_view input, std::string* error) {
  auto text = unwrap(input);
  if (!text) return set_error(error, "signature is not valid Base64"), std::nullopt;
  auto lines = lines_of(*text);
  const std::string tc = "trusted comment: ";
  if (lines.size() != 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind(tc, 0) != 0)
    return set_error(error, "signature is not a minisign signature"), std::nullopt;
  auto raw = b64decode(lines[1], 128);
  // The 74 bytes are a two-byte algorithm tag, an eight-byte key id and the 64-byte signature.
  if (!raw || raw->size() != 74)
    return set_error(error, "signature has a bad length"), std::nullopt;
  Signature s;
  if (raw->compare(0, 2, "ED") == 0)
    s.prehashed = true;
  else if (raw->compare(0, 2, "Ed") == 0)
    s.prehashed = false;
  else
    return set_error(error, "signature algorithm is unknown"), std::nullopt;
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.sig.data(), raw->data() + 10, 64);
  // Only the text after the prefix is kept, and that text is what the global signature covers.
  s.trusted_comment = lines[2].substr(tc.size());
  auto global = b64decode(lines[3], 128);
  if (!global || global->size() != 64)
    return set_error(error, "global signature has a bad length"), std::nullopt;
  std::memcpy(s.global_sig.data(), global->data(), 64);
  return s;
}

std::string verify(const PublicKey& pk, const Signature& sig, std::span<const std::uint8_t> data) {
  // sodium_init may be called repeatedly; it returns a negative value only on failure.
  if (sodium_init() < 0) return "libsodium failed to initialise";
  if (pk.key_id != sig.key_id)
    return "signature key id " + hex_key_id(sig.key_id) + " does not match the public key " +
           hex_key_id(pk.key_id);
  int rc;
  if (sig.prehashed) {
    // A pre-hashed signature signs the unkeyed BLAKE2b digest at its maximum length, 64 bytes.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.sig.data(), digest.data(), digest.size(), pk.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.sig.data(), data.data(), data.size(), pk.key.data());
  }
  if (rc != 0) return "signature verification failed";
  // The global message is the 64 signature bytes followed by the trusted comment text, so the
  // comment cannot be swapped without the key.
  std::vector<std::uint8_t> global(sig.sig.begin(), sig.sig.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_sig.data(), global.data(), global.size(),
                                  pk.key.data()) != 0)
    return "trusted comment signature verification failed";
  return {};
}

bool trusted_comment_binds(std::string_view comment, std::string_view version,
                           std::string_view target) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Runs of spaces separate words and produce no empty words.
  while (i < comment.size()) {
    while (i < comment.size() && comment[i] == ' ') ++i;
    auto j = comment.find(' ', i);
    if (j == std::string_view::npos) j = comment.size();
    if (j > i) words.push_back(comment.substr(i, j - i));
    i = j;
  }
  if (words.size() < 2 || words[0] != "kelvane" || words[1] != version) return false;
  // The target is compared only when the comment has a third word and target is non-empty. So
  // "kelvane 1.4.0" binds version 1.4.0 for any target, while "kelvane 1.4.0 other" fails for
  // linux-x86_64.
  if (words.size() >= 3 && !target.empty() && words[2] != target) return false;
  return true;
}

}  // namespace kelvane::update
