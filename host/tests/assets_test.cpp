/*
 * Tests the packed asset store end to end. build_blob packs the files, Table::open reads the blob,
 * and resolve, decompress and mime_type are checked against fixed expectations. The cases pin down
 * path fallback, round trips of compressed bytes, type detection by extension and by leading
 * bytes, exact-match lookup over a large key set, and refusal of truncated or altered blobs.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "assets/pack_writer.hpp"
#include "assets/resolve.hpp"
#include "assets/table.hpp"

using namespace kelvane::assets;

namespace {
// Starts with the eight-byte PNG signature and has no extension, so its type can only come from
// its content.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

std::vector<std::uint8_t> fixture_blob() {
  return build_blob({{"/index.html", "<!doctype html>index"},
                     {"/about.html", "about"},
                     {"/docs/index.html", "docs"},
                     {"/assets/app.js", "export default 1;"},
                     {"/assets/a b.svg", "<svg/>"},
                     {"/assets/empty.css", ""},
                     {"/media/logo", kPng}},
                    5);
}
}  // namespace

TEST(AssetResolution, FollowsTheFallbackOrder) {
  auto blob = fixture_blob();
  auto table = Table::open(blob);
  ASSERT_TRUE(table);
  // Unknown routes, a missing script, a broken percent escape and a dot-dot path all end at
  // /index.html. /about and /docs find about.html and docs/index.html, and %20 decodes to a space.
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/orders/42", "/index.html"},
      {"/orders/42/", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/missing-chunk.js", "/index.html"},
      {"/assets/a%20b.svg", "/assets/a b.svg"},
      {"/assets/a%2", "/index.html"},
      {"/assets/../index.html", "/index.html"},
  };
  for (auto [path, key] : cases) {
    auto r = resolve(*table, path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->key, key) << path;
  }
}

TEST(AssetResolution, WithoutIndexNothingResolves) {
  auto blob = build_blob({{"/app.js", "x"}}, 1);
  auto table = Table::open(blob);
  ASSERT_TRUE(table);
  // With no /index.html to fall back on, an unknown path yields nothing, while an exact key still
  // resolves.
  EXPECT_FALSE(resolve(*table, "/missing"));
  EXPECT_TRUE(resolve(*table, "/app.js"));
}

TEST(AssetResolution, DecompressesToTheOriginalBytes) {
  auto blob = fixture_blob();
  auto table = Table::open(blob);
  auto e = table->find("/assets/app.js");
  ASSERT_TRUE(e);
  EXPECT_EQ(decompress(*e).value(), "export default 1;");
  EXPECT_EQ(decompress(*table->find("/assets/empty.css")).value(), "");
  Entry broken = *e;
  std::vector<std::uint8_t> junk(broken.compressed.begin(), broken.compressed.end());
  // Flipping one byte mid-stream may make decompression fail or produce other bytes. Either
  // outcome is accepted; only a return of the original text is not.
  junk[junk.size() / 2] ^= 0xff;
  broken.compressed = junk;
  auto out = decompress(broken);
  EXPECT_TRUE(!out || *out != "export default 1;");
}

TEST(AssetMime, ByExtensionThenByFirstBytes) {
  // Extension matching ignores case, as photo.JPG shows. Keys without an extension are typed by
  // content: the wasm magic is recognised, and anything else is octet-stream.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"/assets/x.js", "", "text/javascript"},
      {"/assets/x.css", "", "text/css"},
      {"/index.html", "", "text/html"},
      {"/a.svg", "", "image/svg+xml"},
      {"/manifest.json", "", "application/json"},
      {"/favicon.ico", "", "image/vnd.microsoft.icon"},
      {"/m/decoder.wasm", "", "application/wasm"},
      {"/f/inter.woff2", "", "font/woff2"},
      {"/site.webmanifest", "", "application/manifest+json"},
      {"/i/photo.JPG", "", "image/jpeg"},
      {"/media/logo", kPng, "image/png"},
      {"/media/blob", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"/media/unknown", "hello", "application/octet-stream"},
  };
  for (auto& [key, head, mime] : cases) EXPECT_EQ(mime_type(key, head), mime) << key;
}

TEST(PerfectHash, EveryKeyHitsAndNearMissesMiss) {
  // A fixed seed makes the 2000 random chunk names the same on every run, so failures reproduce.
  std::mt19937 rng(7);
  std::vector<SourceFile> files;
  std::set<std::string> keys;
  while (keys.size() < 2000) {
    std::string k = "/assets/chunk-";
    for (int i = 0; i < 8; ++i) k.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36]);
    k += ".js";
    keys.insert(k);
  }
  keys.insert("/index.html");
  for (auto& k : keys) files.push_back({k, k});
  auto blob = build_blob(files, 0);
  auto table = Table::open(blob);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), keys.size());
  for (auto& k : keys) {
    auto e = table->find(k);
    ASSERT_TRUE(e) << k;
    EXPECT_EQ(e->key, k);
  }
  // The near misses differ by case, a trailing slash, a missing leading slash or dropped
  // characters, which shows that lookups match the whole key exactly.
  for (const char* miss : {"/index.htm", "/INDEX.HTML", "/index.html/", "index.html", "/assets/",
                           "", "/assets/chunk-.js"})
    EXPECT_FALSE(table->find(miss)) << miss;
  EXPECT_EQ(build_blob(files, 0), blob) << "packing is deterministic";
}

TEST(PerfectHash, CorruptBlobsAreRejected) {
  auto blob = fixture_blob();
  EXPECT_FALSE(Table::open(std::span(blob.data(), 10)));
  EXPECT_FALSE(Table::open(std::span(blob.data(), 40)));
  auto bad = blob;
  bad[0] = 'X';
  EXPECT_FALSE(Table::open(bad));
  // An empty file list still builds a blob that opens.
  EXPECT_TRUE(Table::open(build_blob({}, 1)));
}
