// HTTP/1.1 with keep-alive on Boost.Beast; websocket upgrades on /app/{key}
// are handed to the live-events session.
#pragma once

#include <memory>
#include <string>

#include "core/app.hpp"

namespace kelvane::http {

class Server {
 public:
  explicit Server(App& app);
  ~Server();
  // Binds the listening socket; answers the real port (the setting may say 0).
  unsigned short bind();
  // Serves on `threads` threads until stop(); returns when they have finished.
  void run(int threads);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::http
