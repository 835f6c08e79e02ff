// kelvane-server: the reference back end. Settings come from flags with
// environment fallbacks; see --help.
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/demo.hpp"
#include "core/http/server.hpp"
#include "core/live/hub.hpp"
#include "core/mail/outbox.hpp"

using namespace kelvane;

namespace {

const char* kHelp =
    R"(kelvane-server: reference back end of Kelvane (REST under /api, live events on /app/{key})

Usage:
  kelvane-server [serve] [options]        run the server
  kelvane-server outbox --db PATH [--to EMAIL]
                                          print the mail outbox as JSON lines
  kelvane-server invite --db PATH --company CODE --email EMAIL [--role NAME]
                        [--first-name TEXT] [--last-name TEXT] [--days N]
                                          invite a person (the mail goes to the outbox)
  kelvane-server check-db --db PATH       run SQLite's integrity check; prints "ok"

Options (environment fallback in brackets):
  --listen HOST:PORT     address to listen on; port 0 picks a free port
                         [KELVANE_LISTEN, default 127.0.0.1:8790]
  --db PATH              SQLite database file, created and migrated at start [KELVANE_DB, required]
  --web DIR              serve the built web client from DIR, with index.html for client routes [KELVANE_WEB]
  --uploads DIR          where uploaded files are kept, outside the web root
                         [KELVANE_UPLOADS, default: "uploads" beside the database]
  --seed-demo            seed the demo workshop into an empty database [KELVANE_SEED_DEMO=1];
                         the demo users' password comes from KELVANE_DEMO_PASSWORD (required)
  --pusher-key KEY       live-events application key [KELVANE_PUSHER_KEY, default "kelvane"];
                         the signing secret comes from KELVANE_PUSHER_SECRET (random per start when unset)
  --allow-origin ORIGIN  a browser origin allowed to call the API; repeatable
                         [KELVANE_ALLOWED_ORIGINS, comma-separated; "kelvane://app" is always allowed]
  --max-body-kb N        largest JSON request body [KELVANE_MAX_BODY_KB, default 1024]
  --max-upload-mb N      largest temporary upload (uploads.max_file_size_mb) [KELVANE_MAX_UPLOAD_MB, default 10]
  --threads N            request threads [KELVANE_THREADS, default: one per core]
  --help                 this text

When ready the server prints one line: "kelvane-server listening on http://HOST:PORT".
Mail (reset codes, invitations) is written to the outbox table; there is no SMTP delivery.
)";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Args {
  std::vector<std::string> items;
  std::size_t pos = 0;
  bool more() const { return pos < items.size(); }
  std::string next(const std::string& flag) {
    if (pos >= items.size()) throw std::invalid_argument(flag + " needs a value");
    return items[pos++];
  }
};

int parse_int(const std::string& flag, const std::string& v, int lo, int hi) {
  try {
    std::size_t used = 0;
    int n = std::stoi(v, &used);
    if (used == v.size() && n >= lo && n <= hi) return n;
  } catch (...) {
  }
  throw std::invalid_argument(flag + " must be a number from " + std::to_string(lo) + " to " +
                              std::to_string(hi));
}

void set_listen(Settings& s, const std::string& v) {
  auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("--listen must be HOST:PORT");
  s.listen_host = v.substr(0, colon);
  if (s.listen_host.size() > 2 && s.listen_host.front() == '[')
    s.listen_host = s.listen_host.substr(1, s.listen_host.size() - 2);
  s.listen_port = static_cast<unsigned short>(parse_int("--listen", v.substr(colon + 1), 0, 65535));
}

void add_origins(Settings& s, const std::string& list) {
  std::stringstream ss(list);
  std::string o;
  while (std::getline(ss, o, ','))
    if (!o.empty()) s.allowed_origins.push_back(o);
}

struct Options {
  std::string command = "serve";
  Settings settings;
  std::string to, company, email, role, first_name, last_name;
  int days = 7;
};

Options parse(int argc, char** argv) {
  Options o;
  Settings& s = o.settings;
  if (auto v = env("KELVANE_LISTEN"); !v.empty()) set_listen(s, v);
  s.db_path = env("KELVANE_DB");
  s.web_dir = env("KELVANE_WEB");
  s.uploads_dir = env("KELVANE_UPLOADS");
  s.seed_demo = env("KELVANE_SEED_DEMO") == "1";
  if (auto v = env("KELVANE_PUSHER_KEY"); !v.empty()) s.pusher_key = v;
  s.pusher_secret = env("KELVANE_PUSHER_SECRET");
  add_origins(s, env("KELVANE_ALLOWED_ORIGINS"));
  if (auto v = env("KELVANE_MAX_BODY_KB"); !v.empty())
    s.max_body_bytes = parse_int("KELVANE_MAX_BODY_KB", v, 1, 1 << 20) * 1024ul;
  if (auto v = env("KELVANE_MAX_UPLOAD_MB"); !v.empty())
    s.max_upload_mb = parse_int("KELVANE_MAX_UPLOAD_MB", v, 1, 2048);
  if (auto v = env("KELVANE_THREADS"); !v.empty())
    s.threads = parse_int("KELVANE_THREADS", v, 1, 64);

  Args a{std::vector<std::string>(argv + 1, argv + argc)};
  if (a.more() && a.items[0].rfind("--", 0) != 0) o.command = a.items[a.pos++];
  while (a.more()) {
    std::string f = a.items[a.pos++];
    if (f == "--help" || f == "-h") {
      o.command = "help";
      return o;
    } else if (f == "--listen")
      set_listen(s, a.next(f));
    else if (f == "--db")
      s.db_path = a.next(f);
    else if (f == "--web")
      s.web_dir = a.next(f);
    else if (f == "--uploads")
      s.uploads_dir = a.next(f);
    else if (f == "--seed-demo")
      s.seed_demo = true;
    else if (f == "--pusher-key")
      s.pusher_key = a.next(f);
    else if (f == "--allow-origin")
      s.allowed_origins.push_back(a.next(f));
    else if (f == "--max-body-kb")
      s.max_body_bytes = parse_int(f, a.next(f), 1, 1 << 20) * 1024ul;
    else if (f == "--max-upload-mb")
      s.max_upload_mb = parse_int(f, a.next(f), 1, 2048);
    else if (f == "--threads")
      s.threads = parse_int(f, a.next(f), 1, 64);
    else if (f == "--to")
      o.to = a.next(f);
    else if (f == "--company")
      o.company = a.next(f);
    else if (f == "--email")
      o.email = a.next(f);
    else if (f == "--role")
      o.role = a.next(f);
    else if (f == "--first-name")
      o.first_name = a.next(f);
    else if (f == "--last-name")
      o.last_name = a.next(f);
    else if (f == "--days")
      o.days = parse_int(f, a.next(f), 1, 365);
    else
      throw std::invalid_argument("unknown option " + f + " (see --help)");
  }
  if (o.command != "serve" && o.command != "outbox" && o.command != "invite" &&
      o.command != "check-db" && o.command != "help") {
    throw std::invalid_argument("unknown command " + o.command + " (see --help)");
  }
  if (o.command != "help" && s.db_path.empty())
    throw std::invalid_argument("--db PATH is required");
  return o;
}

int invite(App& app, const Options& o) {
  auto& db = app.db.conn();
  std::int64_t company_id = 0;
  std::optional<std::int64_t> role_id;
  {
    auto st = db.query("SELECT id FROM companies WHERE login_code = ?", o.company);
    if (!st.step()) throw std::invalid_argument("no company with the code " + o.company);
    company_id = st.i64(0);
  }
  if (!o.role.empty()) {
    auto st = db.query("SELECT id FROM roles WHERE company_id = ? AND name = ? COLLATE NOCASE",
                       company_id, o.role);
    if (!st.step()) throw std::invalid_argument("no role " + o.role);
    role_id = st.i64(0);
  }
  if (o.email.empty()) throw std::invalid_argument("--email is required");
  db::Transaction tx(db);
  create_invitation(db, company_id, o.email, role_id, o.first_name, o.last_name, o.days * 86400LL);
  tx.commit();
  std::cout << "invitation for " << o.email << " written to the outbox\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kelvane-server: " << e.what() << '\n';
    return 2;
  }
  if (o.command == "help") {
    std::cout << kHelp;
    return 0;
  }
  if (sodium_init() < 0) {
    std::cerr << "kelvane-server: libsodium failed to initialise\n";
    return 1;
  }
  try {
    if (o.command == "check-db") {
      db::Connection conn(o.settings.db_path);
      auto st = conn.query("PRAGMA integrity_check");
      while (st.step()) std::cout << st.text(0) << '\n';
      return 0;
    }
    App app(o.settings);
    // The hub exists before the modules install, so that they can register channel rules.
    std::string secret =
        app.settings.pusher_secret.empty() ? auth::random_token() : app.settings.pusher_secret;
    live::Hub hub(live::HubSettings{app.settings.pusher_key, secret});
    app.hub = &hub;
    install_modules(app);
    if (o.command == "outbox") {
      std::cout << mail::dump(app.db.conn(), o.to) << std::flush;
      return 0;
    }
    if (o.command == "invite") return invite(app, o);

    if (app.settings.seed_demo) {
      std::string password = env("KELVANE_DEMO_PASSWORD");
      if (password.size() < 8) {
        std::cerr
            << "kelvane-server: --seed-demo needs KELVANE_DEMO_PASSWORD (at least 8 characters)\n";
        return 2;
      }
      seed_demo(app, password);
    }
    std::filesystem::create_directories(app.uploads_dir());
    http::Server server(app);
    unsigned short port = server.bind();
    std::string host = app.settings.listen_host.find(':') != std::string::npos
                           ? "[" + app.settings.listen_host + "]"
                           : app.settings.listen_host;
    std::cout << "kelvane-server listening on http://" << host << ':' << port << std::endl;
    int threads = app.settings.threads;
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    server.run(threads);
  } catch (const std::exception& e) {
    std::cerr << "kelvane-server: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
