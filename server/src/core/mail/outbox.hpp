// Mail goes to the outbox table; `kelvane-server outbox` prints it. Sending
// over SMTP is a setting, off by default.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/db.hpp"
#include "core/http/message.hpp"

namespace kelvane::mail {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
  std::string kind;            // "password-reset", "invitation", ...
  json data = json::object();  // machine-readable fields (e.g. the code), for tools
};

// Inside the caller's transaction.
std::int64_t enqueue(db::Connection& db, const Mail& mail);

// JSON lines of the outbox, oldest first, optionally for one address.
std::string dump(db::Connection& db, const std::string& to);

}  // namespace kelvane::mail
