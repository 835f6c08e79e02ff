// Static files and request bodies as an attacker shapes them: paths that try to
// leave the web root, and JSON nested deep enough to overflow a handler's stack.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/app.hpp"
#include "core/demo.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/json_depth.hpp"
#include "core/http/static_files.hpp"

using namespace kelvane;
namespace fs = std::filesystem;

namespace {

// Creates missing parent directories first, so callers can write nested paths such as
// web/assets/... in one call. The stream truncates any file that already exists.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Builds a scratch tree for each test. It holds a web root with an index and a hashed asset, a
// database file beside the root, and a sibling directory whose name starts with the root's. It
// also holds four symlinks, two of which lead outside the root.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes from sharing a directory. Removing the
    // directory first clears anything that an earlier run left behind.
    dir_ = fs::temp_directory_path() / ("kelvane-static-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    web_ = dir_ / "web";
    write_file(web_ / "index.html", "<!doctype html>");
    write_file(web_ / "assets" / "app-Ab3_x-9Z.js", "js");
    write_file(dir_ / "db.sqlite", "SQLite format 3");
    // webby starts with the same characters as web, so a plain string-prefix check on paths would
    // count its files as inside the root.
    write_file(dir_ / "webby" / "secret.txt", "beside the root, sharing its name's start");
    fs::create_directory_symlink("/etc", web_ / "etc-link");
    fs::create_symlink(dir_ / "db.sqlite", web_ / "db-link");
    // A relative link target resolves against the link's own directory, so this link stays inside
    // the root and must be served as the file it points to.
    fs::create_symlink("assets/app-Ab3_x-9Z.js", web_ / "inner-link.js");
    fs::create_symlink("../webby/secret.txt", web_ / "sibling-link");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, web_;
};

// resolve returns the canonical path of the served file, or nothing. Doubled slashes and '.'
// segments are tolerated. Any '..' segment is refused, even when it would land back inside the
// root. Directories, missing files and paths with an embedded NUL are refused. Symlinks are
// followed only when their target stays inside the canonical root.
TEST_F(StaticFilesTest, ServesOnlyRegularFilesInsideTheCanonicalRoot) {
  http::StaticRoot root(web_.string());
  ASSERT_TRUE(root.enabled());
  // Expected paths are built from the canonical root because resolve is checked against canonical
  // paths. A temp directory that is itself reached through a symlink would otherwise compare
  // unequal.
  auto canonical_web = fs::canonical(web_);
  struct Case {
    std::string path;
    std::string expect;  // relative to the root; empty: refused
  };
  std::string db = (dir_ / "db.sqlite").string();
  // The NUL case is built with an explicit length of 14 so that the embedded NUL survives; a
  // string built from the literal alone would stop at it. Backslash separators around '..' are
  // refused too.
  const Case cases[] = {
      {"/index.html", "index.html"},
      {"//index.html", "index.html"},
      {"/./assets//app-Ab3_x-9Z.js", "assets/app-Ab3_x-9Z.js"},
      {"/inner-link.js", "assets/app-Ab3_x-9Z.js"},
      {"/", ""},
      {"", ""},
      {"/assets", ""},
      {"//etc/passwd", ""},
      {"///proc/self/environ", ""},
      {"/" + db, ""},
      {"//" + db, ""},
      {"/../db.sqlite", ""},
      {"/assets/../../db.sqlite", ""},
      {"/assets/../index.html", ""},
      {"/etc-link/passwd", ""},
      {"/db-link", ""},
      {"/sibling-link", ""},
      {"/../webby/secret.txt", ""},
      {"/assets\\..\\..\\db.sqlite", ""},
      {std::string("/index.html\0/x", 14), ""},
      {"/missing.js", ""},
  };
  for (const auto& c : cases) {
    auto got = root.resolve(c.path);
    if (c.expect.empty()) {
      EXPECT_FALSE(got) << c.path << " -> " << got->string();
    } else {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(*got, canonical_web / c.expect) << c.path;
    }
  }
}

// The second constructor argument names files that are refused even inside the root. The
// database's -wal companion is refused as well. kelvane.dbx, which only shares a prefix with the
// database, is still served.
TEST_F(StaticFilesTest, RefusesTheDatabaseAndItsCompanionsEvenInsideTheRoot) {
  write_file(web_ / "kelvane.db", "SQLite format 3");
  write_file(web_ / "kelvane.db-wal", "wal");
  write_file(web_ / "kelvane.dbx", "another file");
  http::StaticRoot root(web_.string(), {(web_ / "kelvane.db").string()});
  EXPECT_FALSE(root.resolve("/kelvane.db"));
  EXPECT_FALSE(root.resolve("/kelvane.db-wal"));
  EXPECT_TRUE(root.resolve("/kelvane.dbx"));
}

// Each row says whether br and gzip are accepted. Tokens match case-insensitively, with spaces
// allowed around ';'. A weight of zero in any written form refuses the coding. '*' grants every
// coding unless its own weight is zero, and a named coding overrides a zero-weighted wildcard.
// Tokens must match whole, so brotli and gzipx grant nothing.
TEST(StaticFiles, NegotiatesEncodingsWithWeights) {
  struct Case {
    const char* header;
    bool br, gzip;
  };
  const Case cases[] = {
      {"", false, false},
      {"gzip, deflate, br", true, true},
      {"gzip, deflate", false, true},
      {"br;q=0, gzip", false, true},
      {"BR ; q=0.5", true, false},
      {"gzip;q=0.000", false, false},
      {"*", true, true},
      {"*;q=0, gzip", false, true},
      {"identity", false, false},
      {"brotli, gzipx", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::accepts_encoding(c.header, "br"), c.br) << c.header;
    EXPECT_EQ(http::accepts_encoding(c.header, "gzip"), c.gzip) << c.header;
  }
}

// Accepted names sit under /assets/ and consist of a name, a dash, a hash and an extension. Both
// accepted hashes are eight characters of letters, digits, '_' or '-', and the six-character one
// is refused. A missing name, a missing extension or a file outside /assets/ is also refused.
TEST(StaticFiles, RecognisesHashedAssetNames) {
  EXPECT_TRUE(http::is_hashed_asset("/assets/index-Ab3_x-9Z.js"));
  EXPECT_TRUE(http::is_hashed_asset("/assets/inter-latin-400-normal-BOiCRb_D.woff2"));
  EXPECT_FALSE(http::is_hashed_asset("/assets/index.js"));
  EXPECT_FALSE(http::is_hashed_asset("/index-Ab3_x-9Z.js"));
  EXPECT_FALSE(http::is_hashed_asset("/assets/index-Ab3x9Z.js"));
  EXPECT_FALSE(http::is_hashed_asset("/assets/-Ab3_x-9Z.js"));
  EXPECT_FALSE(http::is_hashed_asset("/assets/index-Ab3_x-9Z"));
}

// The default cap is 64 levels: 64 nested arrays pass and 65 fail. Brackets inside strings do not
// count. An escaped quote does not end a string. Stray closers neither fail the check nor lower
// the depth below where it started.
TEST(JsonDepth, CountsOnlyStructuralBrackets) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(http::json_depth_within(nested(64)));
  EXPECT_FALSE(http::json_depth_within(nested(65)));
  EXPECT_FALSE(http::json_depth_within("{\"a\":" + nested(150000) + "}"));
  EXPECT_TRUE(http::json_depth_within("{\"a\":\"" + std::string(1000, '[') + "\"}"));
  EXPECT_TRUE(http::json_depth_within(R"({"a":"\"[[[[[[[[[[[[[[[[[[[[[[[["})", 2));
  // The string holds one escaped backslash and ends at the next quote, so the brackets after it
  // are structural. The object plus two arrays reach depth 3, which is over the cap of 2.
  EXPECT_FALSE(http::json_depth_within(R"({"a":"\\",[[]]})", 2));
  EXPECT_TRUE(http::json_depth_within("]]]]}}}}[]", 1));
}

// json_body applies the same cap. The over-deep body is reported as ApiError 422 with
// invalid-body. The object plus 63 arrays, exactly 64 levels, is accepted.
TEST(JsonDepth, RequestBodiesOverTheCapAreRefusedWith422) {
  http::Request req;
  req.body = "{\"notes\":" + std::string(150000, '[') + std::string(150000, ']') + "}";
  try {
    req.json_body();
    FAIL() << "a body nested 150,000 deep was accepted";
  } catch (const http::ApiError& e) {
    EXPECT_EQ(e.status(), 422);
    EXPECT_EQ(e.message(), "invalid-body");
  }
  req.body = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
  EXPECT_NO_THROW(req.json_body());
}

// A second descriptor opened and closed on the database inside the server process
// drops SQLite's POSIX locks. inotify reports every open of the file by anyone.
TEST_F(StaticFilesTest, NoRequestOpensTheDatabaseFileBesidesSqlite) {
  Settings s;
  s.db_path = (dir_ / "db.sqlite").string();
  // Removing any old file lets seed_demo create a fresh database at this path.
  fs::remove(s.db_path);
  s.web_dir = web_.string();
  App app(s);
  install_modules(app);
  ASSERT_TRUE(seed_demo(app, "Secret123"));
  auto request = [&](const std::string& method, const std::string& target) {
    http::Request r;
    r.method = method;
    r.target = target;
    // path is the percent-decoded target without its query, so the %2F targets below arrive with
    // real slashes.
    r.path = http::url_decode(target.substr(0, target.find('?')), false);
    r.headers["accept-encoding"] = "br, gzip";
    return http::dispatch(app, r);
  };
  request("GET", "/api");  // this thread's SQLite connection is open from here on

  // The watch is added only after the connection has opened the file, so that open is not counted.
  // IN_NONBLOCK lets the drain loop stop once no events remain.
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::inotify_add_watch(fd, s.db_path.c_str(), IN_OPEN), 0);
  auto opens = [&] {
    int n = 0;
    // The buffer is aligned for inotify_event because each event header is read in place through a
    // cast.
    alignas(inotify_event) char buf[4096];
    for (ssize_t len; (len = ::read(fd, buf, sizeof buf)) > 0;) {
      // Each event is a fixed header followed by len bytes of name. Stepping past both counts one
      // open per event.
      for (char* p = buf; p < buf + len;
           p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++n;
    }
    return n;
  };
  {
    std::ifstream probe(s.db_path);  // the watch works: one open seen
  }
  // Confirms that the watch sees opens, and drains that event so later counting starts at zero.
  ASSERT_EQ(opens(), 1);

  std::string db = s.db_path;
  // These targets reach the database by absolute path, by doubled or encoded slashes, through
  // symlinks inside the root, by '..' traversal, through its -wal companion and through the
  // uploads route. index.html is a control that serves normally.
  const std::vector<std::string> targets = {"/" + db,
                                            "//" + db,
                                            "/%2F" + db.substr(1),
                                            "/db-link",
                                            "/./db-link",
                                            "/../db.sqlite",
                                            "/assets/../../db.sqlite",
                                            "/" + db + "-wal",
                                            "/api/uploads/tmp/db.sqlite",
                                            "/api/uploads/tmp/..%2F..%2Fdb.sqlite",
                                            "/index.html"};
  for (const auto& target : targets) {
    for (const char* method : {"GET", "HEAD"}) {
      auto res = request(method, target);
      // The file's header text must not appear in any response body, for GET or HEAD.
      EXPECT_EQ(res.body.find("SQLite format 3"), std::string::npos) << target;
    }
  }
  // Zero opens means no request opened the file at all, not even to inspect it before refusing.
  EXPECT_EQ(opens(), 0);
  ::close(fd);
}

}  // namespace
