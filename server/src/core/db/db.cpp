/*
 * Wraps SQLite for the server. Each thread gets its own Connection from Database::conn(), opened
 * in WAL mode with full sync and foreign keys on. Connection::prepare hands out Stmt objects drawn
 * from a per-connection statement cache, and a Stmt gives a cached statement back when destroyed
 * by resetting it and clearing the shared in_use flag. A commit hook counts commits, and
 * generation() combines that count with data_version and total changes so memo() can tell when
 * kept reads are stale. Transaction brackets writes, migrate() applies numbered schema scripts,
 * and now() and iso_time() handle the stored epoch seconds.
 */
#include "core/db/db.hpp"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace kelvane::db {

namespace {

// Throws with SQLite's current error message for the connection, or a fixed text when there is no
// handle, so callers never check return codes themselves.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// Gives each Database a distinct key in the per-thread connection maps; it starts at 1 and is
// atomic because Database objects may be built on several threads.
std::atomic<std::uint64_t> next_database_id{1};

}  // namespace

// ---- Stmt

Stmt::Stmt(Connection& conn, sqlite3_stmt* stmt, bool* in_use)
    : conn_(&conn), stmt_(stmt), in_use_(in_use) {}

// The source keeps in_use_ but loses stmt_, so its destructor does nothing and only the new object
// returns or finalizes the statement.
Stmt::Stmt(Stmt&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_), in_use_(other.in_use_) {
  other.stmt_ = nullptr;
}

Stmt::~Stmt() {
  if (!stmt_) return;
  // A cached statement stays prepared for the next prepare() of the same SQL. Resetting drops
  // pending rows, and clearing bindings keeps old values out of the next use; only then is the
  // slot marked free. An uncached statement is finalized instead.
  if (in_use_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, such as busy or a constraint error, throws with the extended code enabled in
  // the constructor; step() never returns in that case.
  fail(conn_->handle(), "sqlite step");
}

bool Stmt::is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
std::int64_t Stmt::i64(int col) const {
  return sqlite3_column_int64(stmt_, col);
}
double Stmt::f64(int col) const {
  return sqlite3_column_double(stmt_, col);
}

// Uses the byte count rather than a terminator, so text with embedded NUL bytes comes through
// whole; a NULL column gives an empty string.
std::string Stmt::text(int col) const {
  auto p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

std::optional<std::int64_t> Stmt::opt_i64(int col) const {
  if (is_null(col)) return std::nullopt;
  return i64(col);
}

void Stmt::bind(int idx, std::nullptr_t) {
  sqlite3_bind_null(stmt_, idx);
}
void Stmt::bind(int idx, std::int64_t v) {
  sqlite3_bind_int64(stmt_, idx, v);
}
void Stmt::bind(int idx, double v) {
  sqlite3_bind_double(stmt_, idx, v);
}
void Stmt::bind(int idx, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that dies
  // before step().
  sqlite3_bind_text64(stmt_, idx, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ---- Connection

Connection::Connection(const std::string& path) {
  // NOMUTEX drops SQLite's per-connection locking, which Database::conn() relies on by giving each
  // thread its own Connection.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  // Waits up to 5000 ms for a lock held elsewhere before a statement fails with busy.
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_commit_hook(
      db_,
      [](void* self) {
        ++static_cast<Connection*>(self)->commits_;
        return 0;
      },
      this);
  sqlite3_extended_result_codes(db_, 1);
  // Acknowledged writes must survive a crash of the process or the machine.
  exec_script(
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "PRAGMA foreign_keys=ON;"
      "PRAGMA temp_store=MEMORY;");
}

Connection::~Connection() {
  // Only cached statements are finalized here; close_v2 defers the close while any uncached Stmt
  // still holds a statement.
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  sqlite3_close_v2(db_);
}

Stmt Connection::prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  // A cached statement already handed out, for example the same query run while an outer loop
  // still steps it, cannot be shared, so a fresh one is prepared.
  if (it != cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Stmt(*this, it->second.stmt, &it->second.in_use);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    fail(db_, "sqlite prepare");
  }
  // Node-based map: the entry (and its flag) stays put while others are added.
  if (it == cache_.end() && cache_.size() < 512) {
    auto& entry = cache_.emplace(std::string(sql), CacheEntry{stmt, true}).first->second;
    return Stmt(*this, stmt, &entry.in_use);
  }
  return Stmt(*this, stmt, nullptr);
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(db_) == 0;
}

Connection::Generation Connection::generation() {
  // data_version moves with commits by other connections; this connection's own
  // writes show in total_changes (at once) and in the commit count (DDL too).
  Generation g;
  // Inside a RequestScope the first call reads data_version and stores it, and later calls reuse
  // it. Another process's commit between two calls is not seen, but commits and changes still move
  // with this connection's own writes.
  if (scope_depth_ > 0 && scope_version_ >= 0) {
    g.data_version = scope_version_;
  } else {
    auto st = query("PRAGMA data_version");
    if (st.step()) g.data_version = st.i64(0);
    if (scope_depth_ > 0) scope_version_ = g.data_version;
  }
  g.commits = commits_;
  g.changes = sqlite3_total_changes64(db_);
  return g;
}

Stmt Connection::query_values(std::string_view sql, const std::vector<Value>& values) {
  Stmt st = prepare(sql);
  int i = 1;
  for (const auto& v : values) {
    switch (v.kind) {
      case Value::Kind::null:
        st.bind(i, nullptr);
        break;
      case Value::Kind::integer:
        st.bind(i, v.i);
        break;
      case Value::Kind::real:
        st.bind(i, v.d);
        break;
      case Value::Kind::text:
        st.bind(i, std::string_view(v.s));
        break;
    }
    ++i;
  }
  return st;
}

void Connection::exec_script(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite exec: " + msg);
  }
}

std::int64_t Connection::last_insert_id() const {
  return sqlite3_last_insert_rowid(db_);
}
int Connection::changes() const {
  return sqlite3_changes(db_);
}

// ---- Transaction

Transaction::Transaction(Connection& conn) : conn_(conn) {
  // IMMEDIATE takes the write lock at once, so a busy wait or failure happens here rather than
  // midway through the writes.
  conn_.exec_script("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // done_ is set only after COMMIT succeeded, so a failing COMMIT, or an exception before
  // commit(), ends here in ROLLBACK.
  if (!done_) {
    try {
      conn_.exec_script("ROLLBACK");
    } catch (...) {
      // The connection already rolled back (for example after SQLITE_FULL).
    }
  }
}

void Transaction::commit() {
  conn_.exec_script("COMMIT");
  done_ = true;
}

// ---- Database

Database::Database(std::string path) : path_(std::move(path)), id_(next_database_id++) {}

Connection& Database::conn() {
  // One map per thread, keyed by Database id, so each thread and each Database get their own
  // Connection, created on first use and kept until the thread ends.
  thread_local std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
  auto& slot = connections[id_];
  if (!slot) slot = std::make_unique<Connection>(path_);
  return *slot;
}

// ---- Migrations

void migrate(Connection& conn, const std::string& module,
             const std::vector<Migration>& migrations) {
  conn.exec_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " module TEXT NOT NULL, version INTEGER NOT NULL, applied_at INTEGER NOT NULL,"
      " PRIMARY KEY (module, version))");
  std::int64_t current = 0;
  {
    auto st = conn.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations WHERE module = ?",
                         module);
    if (st.step()) current = st.i64(0);
  }
  // Each migration runs with its bookkeeping row in one transaction, so a failing script leaves
  // neither its changes nor its record. Versions not above the highest applied one are skipped:
  // with 1 and 2 applied and a list of 1 to 4, only 3 and 4 run, in list order.
  for (const auto& m : migrations) {
    if (m.version <= current) continue;
    Transaction tx(conn);
    conn.exec_script(m.sql);
    conn.exec("INSERT INTO schema_migrations (module, version, applied_at) VALUES (?, ?, ?)",
              module, m.version, now());
    tx.commit();
    current = m.version;
  }
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Formats as UTC; 0 gives 1970-01-01T00:00:00Z, and 32 bytes hold the 20 characters plus the
// terminator.
std::string iso_time(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace kelvane::db
