// Kelvane desktop host: builds the context, opens the main window on the
// embedded web client and runs the event loop until the window closes.
#include <pthread.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/config.hpp"
#include "app/settings.hpp"
#include "assets/serve.hpp"
#include "assets/table.hpp"
#include "bridge/capability.hpp"
#include "bridge/message.hpp"
#include "bridge/page_scripts.hpp"
#include "plugins/plugins.hpp"
#include "shell/platform.hpp"
#include "shell/trace.hpp"
#include "update/minisign.hpp"

extern "C" const std::uint8_t kelvane_assets_start[];
extern "C" const std::uint8_t kelvane_assets_end[];

namespace kelvane::app {
namespace {

// std::_Exit skips destructors and exit handlers and does not flush streams, so stderr is flushed
// by hand first.
[[noreturn]] void fatal(const std::string& msg) {
  std::fprintf(stderr, "kelvane: fatal: %s\n", msg.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Step 1: the builder with a fresh launch key; step 2 registers the plug-ins.
struct Builder {
  std::string key_hex;
  // Order matters, because the message handler sends a command to the first plug-in whose
  // handles() accepts it.
  std::vector<std::unique_ptr<plugins::Plugin>> plugins;
};

struct Context {
  Settings settings;
  std::string bundle_bytes;  // only with --bundle
  std::optional<assets::Table> table;
  update::PublicKey public_key;
  std::string update_endpoint;
  std::string data_dir, cache_dir;
  std::string error;
};

std::string xdg_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // Only an absolute path in the variable is used; an empty or relative one falls back to HOME
  // plus the fallback, such as $HOME/.local/share, or to /tmp when HOME is unset.
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + fallback;
}

bool make_private_dir(const std::string& path) {
  // Each missing parent is created; the profile folder itself is 0700.
  for (std::size_t p = path.find('/', 1);; p = path.find('/', p + 1)) {
    mkdir(path.substr(0, p).c_str(), 0700);
    if (p == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // chmod sets exactly 0700 on the last folder, whatever the umask was.
  return chmod(path.c_str(), 0700) == 0;
}

// Fills the context step by step and stops at the first failure, leaving the reason in c.error for
// the caller to check.
void build_context(Context& c) {
  if (c.settings.bundle) {
    std::ifstream f(*c.settings.bundle, std::ios::binary);
    if (!f) {
      c.error = "cannot read bundle " + *c.settings.bundle;
      return;
    }
    c.bundle_bytes.assign(std::istreambuf_iterator<char>(f), {});
  }
  // With --bundle the span points into bundle_bytes, so the context must stay alive while the
  // table is used.
  std::span<const std::uint8_t> blob =
      c.settings.bundle
          ? std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(c.bundle_bytes.data()), c.bundle_bytes.size())
          : std::span<const std::uint8_t>(kelvane_assets_start,
                                          std::size_t(kelvane_assets_end - kelvane_assets_start));
  std::string why;
  c.table = assets::Table::open(blob, &why);
  if (!c.table) {
    c.error = why;
    return;
  }
  if (!c.table->find("/index.html")) {
    c.error = "the asset table has no index.html";
    return;
  }
  // A public key given in settings takes precedence over the built-in one, and the update endpoint
  // works the same way.
  std::string key_text(c.settings.update_pubkey.value_or(std::string(config::kUpdatePublicKey)));
  auto pk = update::parse_public_key(key_text, &why);
  if (!pk) {
    c.error = "update public key: " + why;
    return;
  }
  c.public_key = *pk;
  c.update_endpoint = c.settings.update_endpoint.value_or(std::string(config::kUpdateEndpoint));
  // A profile folder holds data and cache as subfolders; without one, XDG locations followed by
  // the app identifier are used.
  if (c.settings.profile_dir) {
    c.data_dir = *c.settings.profile_dir + "/data";
    c.cache_dir = *c.settings.profile_dir + "/cache";
  } else {
    c.data_dir =
        xdg_dir("XDG_DATA_HOME", "/.local/share") + "/" + std::string(config::kAppIdentifier);
    c.cache_dir = xdg_dir("XDG_CACHE_HOME", "/.cache") + "/" + std::string(config::kAppIdentifier);
  }
  if (!make_private_dir(c.data_dir) || !make_private_dir(c.cache_dir))
    c.error = "cannot create the profile folder";
}

// Step 3: built on a thread with an 8 MiB stack, joined before the loop runs.
void build_on_big_stack(Context& c) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t t;
  // If setting the stack size fails, pthread_create is never tried, and fatal exits before t is
  // used.
  bool ok = pthread_attr_setstacksize(&attr, 8u * 1024 * 1024) == 0 &&
            pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  build_context(*static_cast<Context*>(p));
                  return nullptr;
                },
                &c) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) fatal("unable to create thread with 8MiB stack");
  // Joining makes the context's fields visible to this thread before anything here reads them.
  pthread_join(t, nullptr);
  if (!c.error.empty()) fatal("the generated context failed during creation: " + c.error);
}

std::string self_exe() {
  char buf[4096];
  // readlink adds no terminator, so the returned length builds the string; a failure gives an
  // empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, std::size_t(n));
}

}  // namespace

int run(int argc, char** argv) {
  shell::trace("main");
  Settings settings;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The environment is read into settings first, then the command line is parsed into the same
  // settings; an error from either step stops the run with status 2.
  std::string err = read_environment([](const char* n) { return std::getenv(n); }, settings);
  if (err.empty()) err = parse_settings(args, settings);
  if (!err.empty()) {
    std::fprintf(stderr, "kelvane: %s (see --help)\n", err.c_str());
    return 2;
  }
  // Version is checked before help, so when both flags are given only the version is printed.
  if (settings.show_version) {
    std::printf("%s %s\n", config::kProductName.data(), config::kVersion.data());
    return 0;
  }
  if (settings.show_help) {
    std::printf("%s", help_text().c_str());
    return 0;
  }
  // libsodium has to be initialised before randombytes_buf is called below.
  if (sodium_init() < 0) fatal("the application failed while running: libsodium unavailable");

  Builder builder;
  unsigned char key[16];
  randombytes_buf(key, sizeof key);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  builder.key_hex = hex;
  builder.plugins.push_back(plugins::make_opener());
  builder.plugins.push_back(plugins::make_shell());
  builder.plugins.push_back(plugins::make_process());
  builder.plugins.push_back(plugins::make_updater());
  builder.plugins.push_back(plugins::make_printer());

  auto ctx = std::make_unique<Context>();
  ctx->settings = settings;
  build_on_big_stack(*ctx);
  shell::trace("context built");

  const std::string exe = self_exe();
  std::vector<std::string> saved_args(argv, argv + argc);
  auto platform = shell::make_platform();
  // Only the program name reaches the toolkit's init, so it never parses or removes application
  // flags; the full argv is kept in saved_args for a restart.
  int gtk_argc = 1;
  char* gtk_argv_store[] = {argv[0], nullptr};
  char** gtk_argv = gtk_argv_store;
  if (auto err = platform->init(&gtk_argc, &gtk_argv); !err.empty())
    fatal("the application failed while running: " + err);
  shell::trace("display open");

  bool restart = false;
  plugins::Services services;
  services.platform = platform.get();
  // Sets the flag and stops the loop; the exec happens after platform->run returns.
  services.restart = [&] {
    restart = true;
    platform->shutdown();
  };
  services.exe_path = exe;
  services.update_endpoint = ctx->update_endpoint;
  services.public_key = ctx->public_key;
  services.allow_loopback_http = settings.allow_loopback_http;
  services.running_version = std::string(config::kVersion);
  for (auto& p : builder.plugins) p->bind(services);

  // The reference stays valid for the whole loop because ctx lives until run returns.
  const assets::Table& table = *ctx->table;
  platform->set_scheme_handler([&table](std::string_view method, std::string_view path) {
    return assets::serve(table, method, path);
  });
  platform->set_message_handler(
      [&](std::string sender, std::string body, std::shared_ptr<shell::Reply> reply) {
        // A message is first parsed against the launch key, then authorized for its sender and
        // command; a refusal at either step rejects the reply with its error.
        auto parsed = bridge::parse_message(body, builder.key_hex);
        if (auto* refused = std::get_if<bridge::Refused>(&parsed))
          return reply->reject(refused->error);
        auto& msg = std::get<bridge::Message>(parsed);
        auto verdict = bridge::authorize(builder.key_hex, msg.key, sender, msg.cmd, msg.args);
        if (auto* refused = std::get_if<bridge::Refused>(&verdict))
          return reply->reject(refused->error);
        const auto& allowed = std::get<bridge::Allowed>(verdict);
        for (auto& p : builder.plugins)
          if (p->handles(allowed.command)) return p->call(allowed, reply);
        // Reached only when no plug-in handles the allowed command.
        reply->reject("command not allowed: " + msg.cmd);
      });

  shell::WindowOptions w;
  w.label = std::string(config::kWindowLabel);
  w.title = std::string(config::kWindowTitle);
  w.width = config::kWindowWidth;
  w.height = config::kWindowHeight;
  w.min_width = config::kWindowMinWidth;
  w.min_height = config::kWindowMinHeight;
  w.resizable = config::kWindowResizable;
  w.centered = config::kWindowCentered;
  w.file_drop = config::kWindowFileDrop;
  w.icon_name = std::string(config::kAppIdentifier);
  shell::WebOptions web;
  web.scheme = std::string(bridge::kScheme);
  web.origin = std::string(bridge::kOrigin);
  web.start_url = web.origin + "/";
  web.data_dir = ctx->data_dir;
  web.cache_dir = ctx->cache_dir;
  web.message_channel = "kelvane";
  web.bridge_world = std::string(bridge::kBridgeWorld);
  web.page_script = bridge::page_world_script(startup_data(settings));
  // The bridge script embeds the launch key and the platform's transport code for the "kelvane"
  // channel.
  web.bridge_script =
      bridge::bridge_world_script(builder.key_hex, platform->transport_js(web.message_channel));
  web.emit_script = std::string(bridge::kEmitScript);
  web.developer_tools = config::kDeveloperTools;
  web.automation = settings.automation;
  if (auto err = platform->open_window(w, web); !err.empty())
    fatal("the application failed while running: " + err);
  shell::trace("window shown");
  platform->run();

  if (restart) {
    std::vector<char*> cargv;
    for (auto& a : saved_args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // execv replaces the process with the same executable and its original arguments; it returns
    // only on failure, which is fatal.
    execv(exe.c_str(), cargv.data());
    fatal("the application failed while running: cannot restart " + exe);
  }
  return 0;
}

}  // namespace kelvane::app

int main(int argc, char** argv) {
  return kelvane::app::run(argc, argv);
}
