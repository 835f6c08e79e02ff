/*
 * Holds the in-memory rate limiter, the App constructor and the module registry. Each static
 * ModuleRegistration appends a Module to one list. registered_modules sorts pointers to those
 * modules by (order, name). install_modules walks that sorted list three times: first it runs
 * every module's migrations, then it gathers permissions, search categories and references into
 * the App, then it calls each install hook. The limiter keeps one fixed window per key under a
 * mutex; hit counts an attempt, blocked only reads and clear forgets.
 */
#include "core/app.hpp"

#include <algorithm>
#include <filesystem>

namespace kelvane {

bool RateLimiter::hit(const std::string& key, int limit, std::int64_t window_seconds,
                      std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (windows_.size() > 100000) {
    // Forget finished windows so that a flood of addresses cannot grow the map without end.
    for (auto it = windows_.begin(); it != windows_.end();) {
      // Only windows whose time has run out are erased, so live counts survive the sweep.
      it = now - it->second.start >= it->second.window ? windows_.erase(it) : std::next(it);
    }
  }
  auto& w = windows_[key];
  // A window restarts when it is unused or over. With start 100 and window 60, a hit at now 160
  // resets it to {160, window_seconds, 0}. A live window keeps the length it started with,
  // whatever window_seconds later calls pass.
  if (w.count == 0 || now - w.start >= w.window) w = {now, window_seconds, 0};
  if (w.count >= limit) return false;
  ++w.count;
  return true;
}

bool RateLimiter::blocked(const std::string& key, int limit, std::int64_t now) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(key);
  if (it == windows_.end()) return false;
  // A key whose window has passed is not blocked, even at the limit and even before the sweep
  // erases it.
  return now - it->second.start < it->second.window && it->second.count >= limit;
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  windows_.erase(key);
}

// Works because settings is declared before db in App, so it is already moved in when db reads
// db_path.
App::App(Settings s) : settings(std::move(s)), db(settings.db_path) {}

std::string App::uploads_dir() const {
  if (!settings.uploads_dir.empty()) return settings.uploads_dir;
  auto parent = std::filesystem::path(settings.db_path).parent_path();
  // For example, db_path "/var/k/app.db" gives "/var/k/uploads", and a bare "app.db" gives
  // "uploads".
  return (parent.empty() ? std::filesystem::path("uploads") : parent / "uploads").string();
}

namespace {
std::vector<Module>& module_list() {
  // A function-local static is built on first use, so registrations running in other files' static
  // initialisers always find it ready.
  static std::vector<Module> list;
  return list;
}
}  // namespace

ModuleRegistration::ModuleRegistration(Module m) {
  module_list().push_back(std::move(m));
}

std::vector<const Module*> registered_modules() {
  std::vector<const Module*> out;
  for (const auto& m : module_list()) out.push_back(&m);
  std::sort(out.begin(), out.end(), [](const Module* a, const Module* b) {
    // Ties in order are broken by name, so the sequence does not depend on registration order.
    return a->order != b->order ? a->order < b->order : a->name < b->name;
  });
  return out;
}

void install_modules(App& app) {
  auto& conn = app.db.conn();
  // Every module's migrations run before any install hook, so each hook can rely on all modules'
  // tables existing.
  for (const Module* m : registered_modules()) db::migrate(conn, m->name, m->migrations);
  for (const Module* m : registered_modules()) {
    for (const auto& p : m->permissions) app.permission_modules.push_back(p);
    for (const auto& c : m->search_categories) app.search_categories.push_back(c);
    for (const auto& r : m->references) app.references.push_back(r);
  }
  for (const Module* m : registered_modules())
    if (m->install) m->install(app);
}

}  // namespace kelvane
