// Builds the packed asset blob read by Table (used by tools/pack-assets and tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::assets {

struct SourceFile {
  std::string key;    // "/index.html"
  std::string bytes;  // raw contents
};

// Compresses each file with Brotli at `quality` and lays out a minimal perfect
// hash over the keys. Deterministic: the same input gives the same blob.
// Throws std::runtime_error on duplicate keys or when no hash can be found.
std::vector<std::uint8_t> build_blob(std::vector<SourceFile> files, int quality = 11);

}  // namespace kelvane::assets
