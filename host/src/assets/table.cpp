/*
 * Reads the packed blob in place. open checks the header and every entry's key and data range
 * once; after that, at and find return views into the blob, so the blob must outlive the Table and
 * each Entry. Lookups use the same hash_key, bucket_of and slot_of as the writer.
 */
#include "assets/table.hpp"

#include <brotli/decode.h>

#include <cstring>

namespace kelvane::assets {
namespace {
std::uint32_t rd32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
}  // namespace

std::uint64_t hash_key(std::string_view key, std::uint32_t seed) {
  // The seed is folded into the starting value, so each seed gives a different hash. Each byte is
  // then folded in before a final mix.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (std::uint64_t(seed) * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix(h);
}

std::uint32_t bucket_of(std::uint64_t h, std::uint32_t buckets) {
  // The bucket comes from the high 32 bits, while the slot re-mixes the whole hash with the
  // bucket's displacement.
  return std::uint32_t((h >> 32) % buckets);
}

std::uint32_t slot_of(std::uint64_t h, std::uint32_t disp, std::uint32_t count) {
  return std::uint32_t(mix(h ^ (std::uint64_t(disp) * 0x9e3779b97f4a7c15ULL)) % count);
}

std::optional<Table> Table::open(std::span<const std::uint8_t> blob, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Table> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (blob.size() < 16) return fail("asset table too small");
  const auto* p = blob.data();
  if (rd32(p) != kMagic) return fail("asset table has a bad magic number");
  Table t;
  t.blob_ = blob;
  t.count_ = rd32(p + 4);
  t.buckets_ = rd32(p + 8);
  t.seed_ = rd32(p + 12);
  // Done in 64 bits so huge counts from a corrupt header cannot wrap before the size check.
  std::uint64_t need = 16 + std::uint64_t(t.buckets_) * 4 + std::uint64_t(t.count_) * 20;
  if (need > blob.size()) return fail("asset table is truncated");
  if (t.count_ > 0 && t.buckets_ == 0) return fail("asset table has no buckets");
  t.disp_ = p + 16;
  t.entries_ = t.disp_ + std::size_t(t.buckets_) * 4;
  for (std::uint32_t i = 0; i < t.count_; ++i) {
    const auto* e = t.entries_ + std::size_t(i) * 20;
    // Sums are done in 64 bits, so an offset near the 32-bit limit plus its length cannot wrap
    // past the check.
    std::uint64_t ko = rd32(e), kl = rd32(e + 4), d = rd32(e + 8), cl = rd32(e + 12);
    if (ko + kl > blob.size() || d + cl > blob.size())
      return fail("asset table entry out of range");
  }
  return t;
}

Entry Table::at(std::size_t i) const {
  const auto* e = entries_ + i * 20;
  const auto* base = blob_.data();
  return Entry{std::string_view(reinterpret_cast<const char*>(base + rd32(e)), rd32(e + 4)),
               std::span<const std::uint8_t>(base + rd32(e + 8), rd32(e + 12)), rd32(e + 16)};
}

std::optional<Entry> Table::find(std::string_view key) const {
  if (count_ == 0) return std::nullopt;
  std::uint64_t h = hash_key(key, seed_);
  std::uint32_t d = rd32(disp_ + std::size_t(bucket_of(h, buckets_)) * 4);
  // Every key hashes to some slot, so a key that was never packed still lands on an entry. Only
  // the key comparison turns that into nullopt.
  Entry e = at(slot_of(h, d, count_));
  if (e.key != key) return std::nullopt;
  return e;
}

std::optional<std::string> decompress(const Entry& e) {
  std::string out(e.raw_size, '\0');
  std::size_t n = out.size();
  // A zero-length file passes a one-byte scratch buffer with zero capacity. Any output byte or
  // decoder failure then counts as corrupt.
  if (e.raw_size == 0) {
    // An empty file still has a valid (tiny) Brotli stream.
    std::uint8_t scratch[1];
    std::size_t sn = 0;
    auto r = BrotliDecoderDecompress(e.compressed.size(), e.compressed.data(), &sn, scratch);
    if (r != BROTLI_DECODER_RESULT_SUCCESS || sn != 0) return std::nullopt;
    return out;
  }
  auto r = BrotliDecoderDecompress(e.compressed.size(), e.compressed.data(), &n,
                                   reinterpret_cast<std::uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || n != e.raw_size) return std::nullopt;
  return out;
}

}  // namespace kelvane::assets
