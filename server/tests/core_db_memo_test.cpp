// The per-connection memo: a kept value must never outlive a write, whoever made it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>

#include "core/db/db.hpp"

using namespace kelvane;

namespace {

struct MemoFixture : ::testing::Test {
  // The file name carries the pid. TearDown also deletes SQLite's -wal and -shm side files.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("kelvane-memo-" + std::to_string(::getpid()) + ".db");
  // Two connections on one file, so writes can come from the memo's own connection or from another
  // one.
  std::unique_ptr<db::Connection> a, b;
  // Counts how many times the memo ran the computation instead of answering a kept value.
  int computed = 0;

  void SetUp() override {
    std::filesystem::remove(path);
    a = std::make_unique<db::Connection>(path.string());
    a->exec_script("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);");
    b = std::make_unique<db::Connection>(path.string());
  }
  void TearDown() override {
    a.reset();
    b.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  }
  std::int64_t sum() {
    // Kept under the key "sum" on connection a; the lambda runs only when no valid value is kept.
    return a->memo<std::int64_t>("sum", [&] {
      ++computed;
      auto st = a->query("SELECT SUM(v) FROM t");
      st.step();
      return st.i64(0);
    });
  }
};

TEST_F(MemoFixture, KeptUntilAnyWrite) {
  EXPECT_EQ(sum(), 1);
  EXPECT_EQ(sum(), 1);
  EXPECT_EQ(computed, 1);

  b->exec("INSERT INTO t VALUES (?)", 2);  // another connection commits
  EXPECT_EQ(sum(), 3);
  EXPECT_EQ(computed, 2);

  a->exec("UPDATE t SET v = v * 10");  // this connection writes
  EXPECT_EQ(sum(), 30);
  EXPECT_EQ(computed, 3);

  b->exec_script("DELETE FROM t; INSERT INTO t VALUES (5);");  // a script on the other connection
  EXPECT_EQ(sum(), 5);
  EXPECT_EQ(sum(), 5);
  EXPECT_EQ(computed, 4);
}

TEST_F(MemoFixture, NothingKeptInsideATransaction) {
  EXPECT_EQ(sum(), 1);
  {
    db::Transaction tx(*a);
    a->exec("INSERT INTO t VALUES (4)");
    EXPECT_EQ(sum(), 5);  // sees its own uncommitted write
    EXPECT_EQ(sum(), 5);
    // rolled back here
  }
  EXPECT_EQ(sum(), 1);
  // One computation before the transaction, two inside (nothing kept there) and one after the
  // rollback: 4.
  EXPECT_EQ(computed, 4);
}

// Within one scope, other connections' writes are checked once. Only the scope's own writes drop
// the kept value.
TEST_F(MemoFixture, ARequestScopeLooksAtOtherConnectionsOnce) {
  {
    db::Connection::RequestScope scope(*a);
    EXPECT_EQ(sum(), 1);
    b->exec("INSERT INTO t VALUES (2)");
    EXPECT_EQ(sum(), 1);  // one request, one state
    a->exec("INSERT INTO t VALUES (4)");
    EXPECT_EQ(sum(), 7);  // its own write counts at once
  }
  db::Connection::RequestScope next(*a);
  b->exec("INSERT INTO t VALUES (8)");
  // A new scope sees every write so far: 1 + 2 + 4 + 8 = 15.
  EXPECT_EQ(sum(), 15);
}

TEST_F(MemoFixture, AValueWhoseReadWroteIsNotKept) {
  auto touch = [&] {
    return a->memo<int>("touch", [&] {
      ++computed;
      a->exec("UPDATE t SET v = v + 1");
      return 0;
    });
  };
  touch();
  touch();
  // The computation itself wrote, so its result was not kept and the second call computed again.
  EXPECT_EQ(computed, 2);
}

}  // namespace
