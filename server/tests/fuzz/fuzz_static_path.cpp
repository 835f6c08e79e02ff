// libFuzzer over the static path resolver: whatever the request target, a resolved
// file is a regular file inside the canonical web root and never the database.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/http/message.hpp"
#include "core/http/static_files.hpp"

namespace fs = std::filesystem;
using namespace kelvane::http;

namespace {

// Set once in LLVMFuzzerInitialize and read by every run: g_base is the scratch tree, g_web the
// root handed to the resolver, and g_db a database file beside the root, outside it.
fs::path g_base, g_web, g_db;

// Parent directories are created first so that nested assets take one call; the stream is a
// temporary, so the file is flushed and closed at the end of the statement.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void remove_tree() {
  fs::remove_all(g_base);
}

}  // namespace

// The process id keeps parallel fuzzers apart. Besides plain files, the root gets links to /etc,
// to its own parent, to the database, to itself, to a sibling directory's file and to a file
// inside the root. Only the last of these stays inside the root.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_base = fs::temp_directory_path() / ("kelvane-fuzz-static-" + std::to_string(::getpid()));
  fs::remove_all(g_base);
  g_web = g_base / "web";
  g_db = g_base / "db.sqlite";
  write_file(g_web / "index.html", "index");
  write_file(g_web / "assets" / "index-Ab3_x-9Z.js", "js");
  write_file(g_web / "assets" / "index-Ab3_x-9Z.js.br", "br");
  write_file(g_web / "kelvane.db", "db inside the root");
  write_file(g_db, "SQLite format 3");
  write_file(g_base / "webx" / "secret", "beside the root");
  fs::create_directory_symlink("/etc", g_web / "etc");
  fs::create_directory_symlink("..", g_web / "up");
  fs::create_symlink(g_db, g_web / "db");
  fs::create_symlink("loop", g_web / "loop");
  fs::create_symlink("../webx/secret", g_web / "x");
  fs::create_symlink("assets/index-Ab3_x-9Z.js", g_web / "in");
  std::atexit(remove_tree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the resolver and the canonical root are built once, on the first run, after the
  // tree exists.
  static const StaticRoot root(g_web.string(), {(g_web / "kelvane.db").string(), g_db.string()});
  static const fs::path canonical_web = fs::canonical(g_web);
  std::string_view target(reinterpret_cast<const char*>(data), size);
  // find returns npos when there is no '?', and substr then keeps the whole target.
  std::string path = url_decode(target.substr(0, target.find('?')), false);
  if (auto got = root.resolve(path)) {
    const auto& s = got->native();
    const auto& r = canonical_web.native();
    // The result must start with the canonical root, then '/' and at least one more character. So
    // both the root itself and the sibling webx, which shares the prefix, trap.
    if (s.size() <= r.size() + 1 || s.compare(0, r.size(), r) != 0 || s[r.size()] != '/')
      __builtin_trap();
    if (!fs::is_regular_file(*got) || fs::is_symlink(*got)) __builtin_trap();
    if (got->filename() == "kelvane.db" || fs::equivalent(*got, g_db)) __builtin_trap();
    if (is_hostile_static_path(path)) __builtin_trap();
  }
  (void)accepts_encoding(target, "br");
  (void)is_hashed_asset(path);
  return 0;
}
