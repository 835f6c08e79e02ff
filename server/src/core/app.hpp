// The running server's shared pieces and the module registry. Boost-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/db/db.hpp"
#include "core/db/table.hpp"
#include "core/http/router.hpp"

namespace kelvane {

namespace live {
class Hub;
}

struct Settings {
  std::string listen_host = "127.0.0.1";
  unsigned short listen_port = 8790;
  std::string db_path;
  std::string web_dir;      // empty: no client served
  std::string uploads_dir;  // empty: "<db dir>/uploads"
  bool seed_demo = false;
  std::string demo_password;  // from KELVANE_DEMO_PASSWORD only
  std::string pusher_key = "kelvane";
  std::string pusher_secret;  // from a file or KELVANE_PUSHER_SECRET; random per start when unset
  std::string public_url;     // absolute URLs in answers (uploads); empty: from the listen address
  std::vector<std::string> allowed_origins;  // "kelvane://app" is always added
  std::size_t max_body_bytes = 1024 * 1024;
  int max_upload_mb = 10;
  int header_timeout_seconds = 10;  // a new connection's first request header must arrive by then
  int max_connections_per_address = 128;  // open connections of one client address; 0: no cap
  int threads = 0;       // 0: one request thread per core (more only adds switching under load)
  std::string smtp_url;  // empty: mail stays in the outbox
};

// Fixed-window attempt counter kept in memory: sign-in and codes, per account and per address.
class RateLimiter {
 public:
  // Records an attempt; false when `key` already used `limit` attempts in the window.
  bool hit(const std::string& key, int limit, std::int64_t window_seconds, std::int64_t now);
  bool blocked(const std::string& key, int limit, std::int64_t now) const;
  void clear(const std::string& key);

 private:
  struct Window {
    std::int64_t start;
    std::int64_t window;
    int count;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

// One category of GET companies/search, offered by a module.
struct SearchCategory {
  std::string key;    // "customers"
  std::string label;  // shown when the client has no text of its own
  std::string icon;
  auth::PermissionPair permission;  // the caller must hold it
  // Returns up to `limit` items and sets `total`. `like` is an escaped LIKE pattern
  // ("%text%", with ESCAPE '\\').
  std::function<json(http::Context& ctx, const std::string& like, int limit, std::int64_t& total)>
      run;
};

// A table of one module that points at another module's rows (orders.customer_id →
// customers), declared by the pointing module. Core answers usage counts, the
// related-records check on delete and linked lists from these declarations.
struct Reference {
  std::string target;               // table pointed at: "customers"
  std::string table;                // pointing table: "orders"
  std::string column;               // "customer_id"
  std::string usage_key;            // counted as "<usage_key>_count": "orders"
  const db::Table* rows = nullptr;  // the pointing table, for linked lists
};

// A permission module offered in the roles matrix, with the group it is shown in.
struct PermissionModule {
  std::string key;    // "customers"
  std::string group;  // "sales"
  std::vector<std::string> actions = {"view", "create", "edit", "delete"};
};

struct App {
  Settings settings;
  db::Database db;
  http::Router router;
  RateLimiter limiter;
  std::vector<SearchCategory> search_categories;     // from the modules' registrations
  std::vector<Reference> references;                 // from the modules' registrations
  std::vector<PermissionModule> permission_modules;  // from the modules' registrations
  live::Hub* hub = nullptr;                          // live events; null in unit tests

  explicit App(Settings s);
  std::string uploads_dir() const;
};

// Ids a module's demo data hangs on (the demo workshop of --seed-demo).
struct DemoSeed {
  std::int64_t company_id = 0;         // "Demo Workshop"
  std::int64_t second_company_id = 0;  // "Second Workshop"
  std::int64_t owner_id = 0;
  std::int64_t manager_id = 0;
  std::int64_t worker_id = 0;
};

// A feature module: its migrations, its routes, optional demo data, and what it
// offers to core: permission modules, search categories, references to other
// modules' tables. Declare one with a static ModuleRegistration in the module's
// module.cpp; see modules/customers for the pattern.
struct Module {
  std::string name;
  int order = 100;  // migration order; the core schema is 0
  std::vector<db::Migration> migrations = {};
  std::function<void(App&)> install = nullptr;
  std::function<void(App&, db::Connection&, const DemoSeed&)> seed_demo = nullptr;
  std::vector<PermissionModule> permissions = {};
  std::vector<SearchCategory> search_categories = {};
  std::vector<Reference> references = {};
};

struct ModuleRegistration {
  explicit ModuleRegistration(Module m);
};
// Registered modules sorted by (order, name).
std::vector<const Module*> registered_modules();

// Applies every module's migrations and installs every module's routes.
void install_modules(App& app);

}  // namespace kelvane
