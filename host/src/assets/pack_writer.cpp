/*
 * Turns named files into one blob that Table can open. Keys are sorted and checked for duplicates,
 * and seeds are tried with place until a minimal perfect hash fits. Then the header,
 * displacements, fixed 20-byte entries, key bytes and Brotli data are written in that order.
 * Sorting first makes the blob depend only on the set of files, not on their input order.
 */
#include "assets/pack_writer.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <stdexcept>

#include "assets/table.hpp"

namespace kelvane::assets {
namespace {
// Writes little-endian into bytes that must already exist, because it never grows out.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = v & 0xff;
  out[at + 1] = (v >> 8) & 0xff;
  out[at + 2] = (v >> 16) & 0xff;
  out[at + 3] = (v >> 24) & 0xff;
}

std::string compress(const std::string& raw, int quality) {
  // The buffer starts at Brotli's worst-case bound, with a fallback when that bound is zero. n
  // carries the capacity in and the written length out.
  std::size_t cap = BrotliEncoderMaxCompressedSize(raw.size());
  if (cap == 0) cap = raw.size() + 1024;
  std::string out(cap, '\0');
  std::size_t n = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &n,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(n);
  return out;
}

// Hash and displace: buckets from the high half of the key's hash, largest
// bucket first, each gets the first displacement that lands all its keys on
// free slots.
bool place(const std::vector<SourceFile>& files, std::uint32_t seed, std::uint32_t buckets,
           std::vector<std::uint32_t>& disp, std::vector<std::uint32_t>& slot_to_file) {
  const auto n = std::uint32_t(files.size());
  std::vector<std::vector<std::uint32_t>> members(buckets);
  std::vector<std::uint64_t> hashes(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = hash_key(files[i].key, seed);
    members[bucket_of(hashes[i], buckets)].push_back(i);
  }
  std::vector<std::uint32_t> order(buckets);
  for (std::uint32_t b = 0; b < buckets; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return members[a].size() > members[b].size(); });
  disp.assign(buckets, 0);
  slot_to_file.assign(n, UINT32_MAX);
  std::vector<std::uint32_t> taken;
  for (auto b : order) {
    // Buckets are visited largest first, so the first empty one means every later one is empty
    // too.
    if (members[b].empty()) break;
    bool ok = false;
    // Tries displacements in order. taken stops two keys of this bucket sharing a slot, and
    // slot_to_file rejects slots that earlier buckets filled. A bucket's keys are committed only
    // together.
    for (std::uint32_t d = 0; d < 4'000'000 && !ok; ++d) {
      taken.clear();
      ok = true;
      for (auto i : members[b]) {
        auto s = slot_of(hashes[i], d, n);
        if (slot_to_file[s] != UINT32_MAX ||
            std::find(taken.begin(), taken.end(), s) != taken.end()) {
          ok = false;
          break;
        }
        taken.push_back(s);
      }
      if (ok) {
        disp[b] = d;
        for (std::size_t k = 0; k < taken.size(); ++k) slot_to_file[taken[k]] = members[b][k];
      }
    }
    // One bucket with no fit under the limit fails the whole seed, and build_blob then tries the
    // next seed.
    if (!ok) return false;
  }
  return true;
}
}  // namespace

std::vector<std::uint8_t> build_blob(std::vector<SourceFile> files, int quality) {
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < files.size(); ++i)
    if (files[i].key == files[i - 1].key)
      throw std::runtime_error("duplicate asset key " + files[i].key);
  const auto n = std::uint32_t(files.size());
  // About one bucket per three keys, with at least one: 10 files give 4 buckets, and 0 files give
  // 1 bucket with displacement 0.
  std::uint32_t buckets = std::max<std::uint32_t>(1, n / 3 + 1);
  std::vector<std::uint32_t> disp, slots;
  std::uint32_t seed = 0;
  if (n > 0) {
    while (!place(files, seed, buckets, disp, slots)) {
      // Seeds 0 through 64 are tried before giving up.
      if (++seed > 64) throw std::runtime_error("no perfect hash found");
    }
  } else {
    disp.assign(buckets, 0);
  }

  // Sized for header, displacements and entries only. For 10 files and 4 buckets that is 16 + 16 +
  // 200 = 232 bytes, so the first key starts at offset 232.
  std::vector<std::uint8_t> out(16 + std::size_t(buckets) * 4 + std::size_t(n) * 20);
  put32(out, 0, kMagic);
  put32(out, 4, n);
  put32(out, 8, buckets);
  put32(out, 12, seed);
  for (std::uint32_t b = 0; b < buckets; ++b) put32(out, 16 + b * 4, disp[b]);
  const std::size_t entries = 16 + std::size_t(buckets) * 4;
  std::vector<std::uint32_t> key_off(n);
  // Entries and keys are stored in slot order, so Table::find can read the entry at the computed
  // slot directly.
  for (std::uint32_t s = 0; s < n; ++s) {
    const auto& f = files[slots[s]];
    key_off[s] = std::uint32_t(out.size());
    out.insert(out.end(), f.key.begin(), f.key.end());
  }
  for (std::uint32_t s = 0; s < n; ++s) {
    const auto& f = files[slots[s]];
    std::string c = compress(f.bytes, quality);
    // Offsets are stored as 32-bit values, so the blob may not grow beyond that range.
    if (out.size() + c.size() > UINT32_MAX) throw std::runtime_error("asset bundle exceeds 4 GiB");
    std::size_t e = entries + std::size_t(s) * 20;
    put32(out, e, key_off[s]);
    put32(out, e + 4, std::uint32_t(f.key.size()));
    put32(out, e + 8, std::uint32_t(out.size()));
    put32(out, e + 12, std::uint32_t(c.size()));
    put32(out, e + 16, std::uint32_t(f.bytes.size()));
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace kelvane::assets
