// kelvane-server: the reference back end. Settings come from flags with
// environment fallbacks; see --help.
#include <sodium.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "core/mail/smtp.hpp"

using namespace kelvane;

namespace {

// Printed for --help or -h, before libsodium starts and without any database.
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
                         needs the demo users' password (below)
  --demo-password-file PATH
                         file holding the demo users' password [KELVANE_DEMO_PASSWORD_FILE;
                         or the password itself in KELVANE_DEMO_PASSWORD]
  --pusher-key KEY       live-events application key [KELVANE_PUSHER_KEY, default "kelvane"]
  --pusher-secret-file PATH
                         file holding the live-events signing secret [KELVANE_PUSHER_SECRET_FILE;
                         or the secret itself in KELVANE_PUSHER_SECRET; random per start when unset]
  --public-url URL       address clients reach this server at, for absolute URLs in answers
                         [KELVANE_PUBLIC_URL, default: http://HOST:PORT of --listen, or relative
                         URLs when listening on all addresses]
  --allow-origin ORIGIN  a browser origin allowed to call the API; repeatable
                         [KELVANE_ALLOWED_ORIGINS, comma-separated; "kelvane://app" is always allowed]
  --max-body-kb N        largest JSON request body [KELVANE_MAX_BODY_KB, default 1024]
  --max-upload-mb N      largest temporary upload (uploads.max_file_size_mb) [KELVANE_MAX_UPLOAD_MB, default 10]
  --threads N            request threads [KELVANE_THREADS, default: one per core]
  --header-timeout S     seconds a new connection has to send its first request header
                         [KELVANE_HEADER_TIMEOUT, default 10]
  --max-connections-per-address N
                         open connections one client address may hold; 0: no cap
                         [KELVANE_MAX_CONNECTIONS_PER_ADDRESS, default 128]
  --smtp-host HOST       deliver quote e-mails over SMTP as well [KELVANE_SMTP_HOST; default: outbox only]
  --smtp-port N          [KELVANE_SMTP_PORT, default 587]
  --smtp-tls MODE        starttls, implicit or none [KELVANE_SMTP_TLS, default starttls]
  --smtp-user NAME       [KELVANE_SMTP_USER]
  --smtp-password-file PATH
                         the SMTP password, read from a file [KELVANE_SMTP_PASSWORD_FILE]
  --smtp-from ADDRESS    sender address [KELVANE_SMTP_FROM, default the user name]
  --help                 this text

Secrets given in the environment are read at start and then wiped from the process's
environment; in production prefer the *-file settings (a file readable only by the server).
When ready the server prints one line: "kelvane-server listening on http://HOST:PORT".
Mail is written to the outbox table; with --smtp-host, quote e-mails are also delivered over SMTP.
)";

// An unset variable and an empty one give the same result, so an empty setting means the default.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Reads a secret from the environment and removes it: the bytes are overwritten where
// the process keeps its initial environment (what /proc/<pid>/environ shows), then the
// variable is unset so that nothing started later inherits it.
std::string take_secret_env(const char* name) {
  // An unset variable yields an empty string and nothing is wiped.
  char* v = std::getenv(name);
  if (!v) return "";
  std::string value(v);
  std::memset(v, 0, value.size());
  ::unsetenv(name);
  return value;
}

// Reads the whole file in binary. Errors name the flag, so the message points at the setting that
// was wrong.
std::string read_secret_file(const std::string& flag, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string value((std::istreambuf_iterator<char>(in)), {});
  if (!in.good() && !in.eof()) throw std::invalid_argument(flag + ": cannot read " + path);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  if (value.empty()) throw std::invalid_argument(flag + ": " + path + " is missing or empty");
  return value;
}

struct Args {
  std::vector<std::string> items;
  std::size_t pos = 0;
  bool more() const { return pos < items.size(); }
  // Consumes the value after a flag. For example, "--db" as the last argument fails with "--db
  // needs a value".
  std::string next(const std::string& flag) {
    if (pos >= items.size()) throw std::invalid_argument(flag + " needs a value");
    return items[pos++];
  }
};

// Accepts only a whole decimal integer within [lo, hi]. "10x" fails because stoi stops before the
// 'x'. Non-numbers and overflow are caught and get the same range message, e.g. "--threads 0"
// gives "--threads must be a number from 1 to 64".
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
  // The last colon separates the port, so IPv6 works: "[::1]:8790" gives host "::1" and port 8790.
  // ":8790", with an empty host, is refused.
  auto colon = v.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("--listen must be HOST:PORT");
  s.listen_host = v.substr(0, colon);
  if (s.listen_host.size() > 2 && s.listen_host.front() == '[')
    s.listen_host = s.listen_host.substr(1, s.listen_host.size() - 2);
  // Port 0 is accepted; the real port comes later from server.bind.
  s.listen_port = static_cast<unsigned short>(parse_int("--listen", v.substr(colon + 1), 0, 65535));
}

// Splits on commas and skips empty pieces, so "a,,b" adds a and b. Pieces are not trimmed, and
// later --allow-origin flags add to the same list.
void add_origins(Settings& s, const std::string& list) {
  std::stringstream ss(list);
  std::string o;
  while (std::getline(ss, o, ','))
    if (!o.empty()) s.allowed_origins.push_back(o);
}

// Server settings plus the fields that only the outbox and invite commands use.
struct Options {
  std::string command = "serve";
  Settings settings;
  std::string to, company, email, role, first_name, last_name;
  int days = 7;
  mail::SmtpSettings smtp;  // quote mail over SMTP when a host is given
};

// Environment variables are read first and flags afterwards, so a flag overrides its fallback.
// Secret files are read only after every flag has been seen.
Options parse(int argc, char** argv) {
  Options o;
  Settings& s = o.settings;
  if (auto v = env("KELVANE_LISTEN"); !v.empty()) set_listen(s, v);
  s.db_path = env("KELVANE_DB");
  s.web_dir = env("KELVANE_WEB");
  s.uploads_dir = env("KELVANE_UPLOADS");
  s.seed_demo = env("KELVANE_SEED_DEMO") == "1";
  if (auto v = env("KELVANE_PUSHER_KEY"); !v.empty()) s.pusher_key = v;
  // The environment copy is taken, and so wiped, even when a file setting later replaces the
  // secret.
  s.pusher_secret = take_secret_env("KELVANE_PUSHER_SECRET");
  s.demo_password = take_secret_env("KELVANE_DEMO_PASSWORD");
  std::string pusher_secret_file = env("KELVANE_PUSHER_SECRET_FILE");
  std::string demo_password_file = env("KELVANE_DEMO_PASSWORD_FILE");
  std::string smtp_password_file = env("KELVANE_SMTP_PASSWORD_FILE");
  o.smtp.host = env("KELVANE_SMTP_HOST");
  if (auto v = env("KELVANE_SMTP_PORT"); !v.empty())
    o.smtp.port = parse_int("KELVANE_SMTP_PORT", v, 1, 65535);
  if (auto v = env("KELVANE_SMTP_TLS"); !v.empty()) o.smtp.tls = v;
  o.smtp.user = env("KELVANE_SMTP_USER");
  o.smtp.from = env("KELVANE_SMTP_FROM");
  s.public_url = env("KELVANE_PUBLIC_URL");
  add_origins(s, env("KELVANE_ALLOWED_ORIGINS"));
  if (auto v = env("KELVANE_MAX_BODY_KB"); !v.empty())
    s.max_body_bytes = parse_int("KELVANE_MAX_BODY_KB", v, 1, 1 << 20) * 1024ul;
  if (auto v = env("KELVANE_MAX_UPLOAD_MB"); !v.empty())
    s.max_upload_mb = parse_int("KELVANE_MAX_UPLOAD_MB", v, 1, 2048);
  if (auto v = env("KELVANE_THREADS"); !v.empty())
    s.threads = parse_int("KELVANE_THREADS", v, 1, 64);
  if (auto v = env("KELVANE_HEADER_TIMEOUT"); !v.empty())
    s.header_timeout_seconds = parse_int("KELVANE_HEADER_TIMEOUT", v, 1, 3600);
  if (auto v = env("KELVANE_MAX_CONNECTIONS_PER_ADDRESS"); !v.empty())
    s.max_connections_per_address = parse_int("KELVANE_MAX_CONNECTIONS_PER_ADDRESS", v, 0, 1 << 20);

  Args a{std::vector<std::string>(argv + 1, argv + argc)};
  // Only a first argument not starting with "--" is taken as the command.
  if (a.more() && a.items[0].rfind("--", 0) != 0) o.command = a.items[a.pos++];
  while (a.more()) {
    std::string f = a.items[a.pos++];
    if (f == "--help" || f == "-h") {
      // Returns at once, skipping the remaining arguments, the command check and the --db
      // requirement.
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
    else if (f == "--pusher-secret-file")
      pusher_secret_file = a.next(f);
    else if (f == "--demo-password-file")
      demo_password_file = a.next(f);
    else if (f == "--public-url")
      s.public_url = a.next(f);
    else if (f == "--header-timeout")
      s.header_timeout_seconds = parse_int(f, a.next(f), 1, 3600);
    else if (f == "--max-connections-per-address")
      s.max_connections_per_address = parse_int(f, a.next(f), 0, 1 << 20);
    else if (f == "--allow-origin")
      s.allowed_origins.push_back(a.next(f));
    else if (f == "--max-body-kb")
      s.max_body_bytes = parse_int(f, a.next(f), 1, 1 << 20) * 1024ul;
    else if (f == "--max-upload-mb")
      s.max_upload_mb = parse_int(f, a.next(f), 1, 2048);
    else if (f == "--threads")
      s.threads = parse_int(f, a.next(f), 1, 64);
    else if (f == "--smtp-host")
      o.smtp.host = a.next(f);
    else if (f == "--smtp-port")
      o.smtp.port = parse_int(f, a.next(f), 1, 65535);
    else if (f == "--smtp-tls")
      o.smtp.tls = a.next(f);
    else if (f == "--smtp-user")
      o.smtp.user = a.next(f);
    else if (f == "--smtp-password-file")
      smtp_password_file = a.next(f);
    else if (f == "--smtp-from")
      o.smtp.from = a.next(f);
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
  // Checked after the loop, so a flag error is reported before an unknown command.
  if (o.command != "serve" && o.command != "outbox" && o.command != "invite" &&
      o.command != "check-db" && o.command != "help") {
    throw std::invalid_argument("unknown command " + o.command + " (see --help)");
  }
  if (o.command != "help" && s.db_path.empty())
    throw std::invalid_argument("--db PATH is required");
  // A secret file, from flag or environment, wins over the value from the environment variable.
  if (!pusher_secret_file.empty())
    s.pusher_secret = read_secret_file("--pusher-secret-file", pusher_secret_file);
  if (!demo_password_file.empty())
    s.demo_password = read_secret_file("--demo-password-file", demo_password_file);
  if (!smtp_password_file.empty())
    o.smtp.password = read_secret_file("--smtp-password-file", smtp_password_file);
  if (o.smtp.tls != "starttls" && o.smtp.tls != "implicit" && o.smtp.tls != "none")
    throw std::invalid_argument("--smtp-tls must be starttls, implicit or none");
  if (o.smtp.from.empty()) o.smtp.from = o.smtp.user;
  if (!s.public_url.empty() && !s.public_url.starts_with("http://") &&
      !s.public_url.starts_with("https://"))
    throw std::invalid_argument("--public-url must start with http:// or https://");
  return o;
}

// These are the three spellings of the any-address. When listening on one, no public URL is
// derived and answers use relative URLs.
bool is_unspecified(const std::string& host) {
  return host == "0.0.0.0" || host == "::" || host == "0:0:0:0:0:0:0:0";
}

// Every connection is a descriptor; the usual soft limit of 1,024 is far below what the
// kernel allows this process, so take the hard limit.
void raise_descriptor_limit() {
  // If getrlimit or setrlimit fails, the soft limit stays as it was.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}

// Errors propagate to main, which prints them and exits with status 1.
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
    // Role names match without case and only within the company. Without --role, role_id stays
    // empty.
    auto st = db.query("SELECT id FROM roles WHERE company_id = ? AND name = ? COLLATE NOCASE",
                       company_id, o.role);
    if (!st.step()) throw std::invalid_argument("no role " + o.role);
    role_id = st.i64(0);
  }
  // Checked after the lookups, so a missing company or role is reported first.
  if (o.email.empty()) throw std::invalid_argument("--email is required");
  db::Transaction tx(db);
  // The lifetime is in seconds, so the default 7 days gives 604800. Commit is reached only if
  // create_invitation returns normally.
  create_invitation(db, company_id, o.email, role_id, o.first_name, o.last_name, o.days * 86400LL);
  tx.commit();
  std::cout << "invitation for " << o.email << " written to the outbox\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    // Parse errors, including unreadable secret files, exit with status 2 before anything is
    // opened.
    o = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "kelvane-server: " << e.what() << '\n';
    return 2;
  }
  if (o.command == "help") {
    std::cout << kHelp;
    return 0;
  }
  // sodium_init returns a negative value only on failure.
  if (sodium_init() < 0) {
    std::cerr << "kelvane-server: libsodium failed to initialise\n";
    return 1;
  }
  try {
    if (o.command == "check-db") {
      // Opens the database directly, without App or the modules, and prints each row of the
      // integrity check.
      db::Connection conn(o.settings.db_path);
      auto st = conn.query("PRAGMA integrity_check");
      while (st.step()) std::cout << st.text(0) << '\n';
      return 0;
    }
    mail::configure_smtp(o.smtp);
    App app(o.settings);
    // The hub exists before the modules install, so that they can register channel rules.
    std::string secret =
        app.settings.pusher_secret.empty() ? auth::random_token() : app.settings.pusher_secret;
    live::Hub hub(live::HubSettings{app.settings.pusher_key, secret});
    app.hub = &hub;
    install_modules(app);
    // outbox and invite run after install_modules and return before demo seeding and before the
    // server binds.
    if (o.command == "outbox") {
      std::cout << mail::dump(app.db.conn(), o.to) << std::flush;
      return 0;
    }
    if (o.command == "invite") return invite(app, o);

    if (app.settings.seed_demo) {
      // The length check counts bytes, not characters.
      if (app.settings.demo_password.size() < 8) {
        std::cerr << "kelvane-server: --seed-demo needs the demo password (at least 8 characters) "
                     "in --demo-password-file or KELVANE_DEMO_PASSWORD\n";
        return 2;
      }
      seed_demo(app, app.settings.demo_password);
    }
    // Cleared once seeding is done, so the password is not kept in memory while serving.
    app.settings.demo_password.clear();
    // Creates any missing parents; an existing directory is not an error.
    std::filesystem::create_directories(app.uploads_dir());
    raise_descriptor_limit();
    http::Server server(app);
    unsigned short port = server.bind();
    // A host containing ':' is IPv6 and is bracketed for URLs, so "::1" becomes "[::1]".
    std::string host = app.settings.listen_host.find(':') != std::string::npos
                           ? "[" + app.settings.listen_host + "]"
                           : app.settings.listen_host;
    if (app.settings.public_url.empty() && !is_unspecified(app.settings.listen_host))
      app.settings.public_url = "http://" + host + ':' + std::to_string(port);
    // std::endl flushes, so a process waiting for this ready line sees it at once.
    std::cout << "kelvane-server listening on http://" << host << ':' << port << std::endl;
    int threads = app.settings.threads;
    // hardware_concurrency may return 0, so at least one thread is used.
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    server.run(threads);
  } catch (const std::exception& e) {
    // Runtime errors exit with status 1, distinct from the 2 used for bad arguments.
    std::cerr << "kelvane-server: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
