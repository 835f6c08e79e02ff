// SQLite access: one connection per thread (WAL lets readers run beside the
// writer), cached prepared statements, values always bound as parameters.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvane::db {

class Connection;

// A prepared statement with its parameters bound. Obtain one from
// Connection::query(); step() through the rows; it resets itself when destroyed.
class Stmt {
 public:
  // `in_use` is the statement cache's flag for a cached statement, null otherwise.
  Stmt(Connection& conn, sqlite3_stmt* stmt, bool* in_use);
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  Stmt(const Stmt&) = delete;
  ~Stmt();

  // Next row; false when done. Errors throw std::runtime_error.
  bool step();

  bool is_null(int col) const;
  std::int64_t i64(int col) const;
  int i32(int col) const { return static_cast<int>(i64(col)); }
  bool boolean(int col) const { return i64(col) != 0; }
  double f64(int col) const;
  std::string text(int col) const;  // "" for NULL
  std::optional<std::string> opt_text(int col) const;
  std::optional<std::int64_t> opt_i64(int col) const;

  // Binding, 1-based. Used by Connection::query; handy for dynamic SQL.
  void bind(int idx, std::nullptr_t);
  void bind(int idx, std::int64_t v);
  void bind(int idx, int v) { bind(idx, static_cast<std::int64_t>(v)); }
  void bind(int idx, bool v) { bind(idx, static_cast<std::int64_t>(v ? 1 : 0)); }
  void bind(int idx, double v);
  void bind(int idx, std::string_view v);
  void bind(int idx, const std::string& v) { bind(idx, std::string_view(v)); }
  void bind(int idx, const char* v) { bind(idx, std::string_view(v)); }
  template <typename T>
  void bind(int idx, const std::optional<T>& v) {
    if (v)
      bind(idx, *v);
    else
      bind(idx, nullptr);
  }

 private:
  Connection* conn_;
  sqlite3_stmt* stmt_;
  bool* in_use_;
};

// A bound value for dynamic SQL built from whitelisted pieces (list queries).
struct Value {
  enum class Kind { null, integer, real, text } kind = Kind::null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
  static Value null() { return {}; }
  static Value of(int v) { return of(static_cast<std::int64_t>(v)); }
  static Value of(const char* v) { return of(std::string(v)); }
  template <typename T>
  static Value of(const std::optional<T>& v) {
    return v ? of(*v) : null();
  }
  static Value of(std::int64_t v) {
    Value x;
    x.kind = Kind::integer;
    x.i = v;
    return x;
  }
  static Value of(double v) {
    Value x;
    x.kind = Kind::real;
    x.d = v;
    return x;
  }
  static Value of(std::string v) {
    Value x;
    x.kind = Kind::text;
    x.s = std::move(v);
    return x;
  }
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Prepares (cached by SQL text) and binds the arguments in order.
  template <typename... Args>
  Stmt query(std::string_view sql, const Args&... args) {
    Stmt st = prepare(sql);
    int i = 1;
    (st.bind(i++, args), ...);
    return st;
  }
  Stmt query_values(std::string_view sql, const std::vector<Value>& values);

  // Runs one statement to completion; answers the number of changed rows.
  template <typename... Args>
  int exec(std::string_view sql, const Args&... args) {
    Stmt st = query(sql, args...);
    while (st.step()) {
    }
    return changes();
  }
  // Runs a script of several statements without parameters (migrations).
  void exec_script(const std::string& sql);

  std::int64_t last_insert_id() const;
  int changes() const;
  sqlite3* handle() const { return db_; }
  Stmt prepare(std::string_view sql);

  // Changes whenever the database may have changed: a write on this connection
  // (committed or not) or a commit by any other connection or process.
  struct Generation {
    std::int64_t data_version = -1, commits = 0, changes = 0;
    bool operator==(const Generation&) const = default;
  };
  Generation generation();

  // While a request scope is open, other connections' commits are looked up once
  // (at the first generation() call) instead of on every call: one request sees
  // one state of the memo. This connection's own writes still count at once.
  class RequestScope {
   public:
    explicit RequestScope(Connection& c) : c_(c) {
      c_.scope_depth_++;
      c_.scope_version_ = -1;
    }
    ~RequestScope() { c_.scope_depth_--; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

   private:
    Connection& c_;
  };

  // A value read from the database, kept on this connection until generation()
  // changes; `compute` runs on a miss. Inside a transaction nothing is kept.
  // A value whose computation itself wrote (or saw a write land) is not kept.
  template <typename T, typename F>
  T memo(const std::string& key, F&& compute) {
    if (in_transaction()) return compute();
    const auto before = generation();
    if (before != memo_generation_) {
      memo_.clear();
      memo_generation_ = before;
    }
    if (auto it = memo_.find(key); it != memo_.end()) {
      if (const T* hit = std::any_cast<T>(&it->second)) return *hit;
    }
    T value = compute();
    if (!in_transaction() && generation() == before) {
      if (memo_.size() >= kMemoEntries) memo_.clear();
      memo_.insert_or_assign(key, value);
    }
    return value;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static constexpr std::size_t kMemoEntries = 1024;
  bool in_transaction() const;
  sqlite3* db_ = nullptr;
  struct CacheEntry {
    sqlite3_stmt* stmt;
    bool in_use;
  };
  std::unordered_map<std::string, CacheEntry, Hash, std::equal_to<>> cache_;
  std::int64_t commits_ = 0;  // commits on this connection (DDL included)
  Generation memo_generation_;
  int scope_depth_ = 0;
  std::int64_t scope_version_ = -1;
  std::unordered_map<std::string, std::any> memo_;
};

// One write transaction (BEGIN IMMEDIATE, so the write lock is taken up front
// and busy waits happen before any work). Rolls back unless commit() ran.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  void commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Connection& conn_;
  bool done_ = false;
};

// The database file; hands each thread its own connection.
class Database {
 public:
  explicit Database(std::string path);
  const std::string& path() const { return path_; }
  Connection& conn();

 private:
  std::string path_;
  std::uint64_t id_;
};

// Numbered schema changes of one module. Versions start at 1 and only grow;
// an applied migration is never edited, a change is a new number.
struct Migration {
  int version;
  const char* sql;
};

// Applies what is missing, each migration in its own transaction, recorded in
// schema_migrations (module, version).
void migrate(Connection& conn, const std::string& module, const std::vector<Migration>& migrations);

// Seconds since the epoch (UTC), the time format of every stored timestamp.
std::int64_t now();
// "2024-05-01T10:00:00Z" for answers.
std::string iso_time(std::int64_t epoch_seconds);

}  // namespace kelvane::db
