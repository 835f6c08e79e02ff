// minisign public keys and signatures, verified with libsodium (Ed25519,
// BLAKE2b-512 for pre-hashed signatures, and the trusted comment's global signature).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED" (BLAKE2b-512 of the file) or legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> sig{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_sig{};
};

// The two-line public-key file, or its Base64 (as the host's setting stores it).
std::optional<PublicKey> parse_public_key(std::string_view text_or_base64,
                                          std::string* error = nullptr);
// The four-line signature file, or its Base64 (as the update manifest carries it).
std::optional<Signature> parse_signature(std::string_view text_or_base64,
                                         std::string* error = nullptr);

// Empty on success, else why verification failed.
std::string verify(const PublicKey& pk, const Signature& sig, std::span<const std::uint8_t> data);

// The release's version is bound in the trusted comment: "kelvane <version> [<target>] ...".
// True when the comment names exactly `version` (and, if given, `target`).
bool trusted_comment_binds(std::string_view comment, std::string_view version,
                           std::string_view target);

std::string hex_key_id(const std::array<std::uint8_t, 8>& id);

}  // namespace kelvane::update
