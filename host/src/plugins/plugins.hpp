// The host's plug-ins: link opener, shell open, process restart, updater and printer.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/capability.hpp"
#include "shell/platform.hpp"
#include "update/minisign.hpp"

namespace kelvane::plugins {

struct Services {
  shell::Platform* platform = nullptr;
  std::function<void()> restart;  // ends the loop and starts the executable again
  std::string exe_path;
  std::string update_endpoint;
  update::PublicKey public_key;
  bool allow_loopback_http = false;
  std::string running_version;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual const char* name() const = 0;
  virtual bool handles(bridge::Command c) const = 0;
  // Runs on the main thread; answers through `reply`, possibly later.
  virtual void call(const bridge::Allowed& call, std::shared_ptr<shell::Reply> reply) = 0;
  virtual void bind(const Services& s) { services_ = s; }

 protected:
  Services services_;
};

std::unique_ptr<Plugin> make_opener();
std::unique_ptr<Plugin> make_shell();
std::unique_ptr<Plugin> make_process();
std::unique_ptr<Plugin> make_updater();
std::unique_ptr<Plugin> make_printer();

}  // namespace kelvane::plugins
