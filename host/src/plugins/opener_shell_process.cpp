/*
 * Holds three small plug-ins that act on commands authorize has already checked. The opener and
 * shell pass a URL or path to the platform and turn its boolean result into a reply. The process
 * plug-in schedules a restart. They read args fields directly with get, since authorize put
 * exactly those fields into Allowed.
 */
#include <nlohmann/json.hpp>

#include "plugins/plugins.hpp"

namespace kelvane::plugins {
namespace {
using bridge::Command;

class Opener final : public Plugin {
 public:
  const char* name() const override { return "opener"; }
  bool handles(Command c) const override {
    return c == Command::OpenerOpenUrl || c == Command::OpenerRevealItemInDir;
  }
  void call(const bridge::Allowed& c, std::shared_ptr<shell::Reply> reply) override {
    std::string err;
    // The branch only picks which platform call gets the argument. Both calls share one reply
    // path, with err carrying the platform's reason on failure.
    bool ok = c.command == Command::OpenerOpenUrl
                  ? services_.platform->launch_uri(c.args["url"].get<std::string>(), &err)
                  : services_.platform->reveal_item(c.args["path"].get<std::string>(), &err);
    if (ok)
      reply->resolve("null");
    else
      reply->reject("failed to open: " + err);
  }
};

class Shell final : public Plugin {
 public:
  const char* name() const override { return "shell"; }
  bool handles(Command c) const override { return c == Command::ShellOpen; }
  void call(const bridge::Allowed& c, std::shared_ptr<shell::Reply> reply) override {
    std::string err;
    if (services_.platform->launch_uri(c.args["path"].get<std::string>(), &err))
      reply->resolve("null");
    else
      reply->reject("failed to open: " + err);
  }
};

class Process final : public Plugin {
 public:
  const char* name() const override { return "process"; }
  bool handles(Command c) const override { return c == Command::ProcessRestart; }
  void call(const bridge::Allowed&, std::shared_ptr<shell::Reply> reply) override {
    // The call never comes back: the process is replaced.
    pending_ = std::move(reply);
    // The restart goes through platform->post rather than being run inside call.
    services_.platform->post([this] { services_.restart(); });
  }

 private:
  std::shared_ptr<shell::Reply> pending_;
};
}  // namespace

std::unique_ptr<Plugin> make_opener() {
  return std::make_unique<Opener>();
}
std::unique_ptr<Plugin> make_shell() {
  return std::make_unique<Shell>();
}
std::unique_ptr<Plugin> make_process() {
  return std::make_unique<Process>();
}

}  // namespace kelvane::plugins
