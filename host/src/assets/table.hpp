// Embedded asset table: one packed blob (Brotli-compressed files plus a
// minimal perfect hash over their keys) produced by tools/pack-assets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::assets {

// Blob layout, all integers little-endian u32:
//   magic "KVA1", count, buckets, seed
//   disp[buckets]
//   entries[count] {key_off, key_len, data_off, comp_len, raw_len}
//   key bytes, compressed data (offsets are from the blob start)
inline constexpr std::uint32_t kMagic = 0x3141564b;  // "KVA1"

struct Entry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
  std::uint32_t raw_size = 0;
};

// One 64-bit hash of the key; bucket and slot are both derived from it.
std::uint64_t hash_key(std::string_view key, std::uint32_t seed);
std::uint32_t bucket_of(std::uint64_t h, std::uint32_t buckets);
std::uint32_t slot_of(std::uint64_t h, std::uint32_t disp, std::uint32_t count);

class Table {
 public:
  // Validates every offset; returns nullopt (with a reason) for a corrupt blob.
  static std::optional<Table> open(std::span<const std::uint8_t> blob,
                                   std::string* error = nullptr);

  // One hash and one key comparison.
  std::optional<Entry> find(std::string_view key) const;
  std::size_t size() const { return count_; }
  Entry at(std::size_t i) const;

 private:
  std::span<const std::uint8_t> blob_;
  std::uint32_t count_ = 0, buckets_ = 0, seed_ = 0;
  const std::uint8_t* disp_ = nullptr;
  const std::uint8_t* entries_ = nullptr;
};

// Decompresses an entry; nullopt when the bytes are corrupt or the size differs.
std::optional<std::string> decompress(const Entry& e);

}  // namespace kelvane::assets
