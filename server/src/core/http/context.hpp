// What a handler receives: the request, its path parameters, the signed-in user
// and the company scope the router has already checked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/auth/auth.hpp"
#include "core/http/message.hpp"

namespace kelvane {
struct App;
namespace db {
class Connection;
}

namespace http {

struct Context {
  const Request& req;
  App& app;
  std::map<std::string, std::string> params;
  std::optional<auth::CurrentUser> user;       // set on every signed-in route
  std::optional<auth::CompanyAccess> company;  // set on every company route

  db::Connection& db();
  // A path parameter; id_param answers 404 `not_found_code` unless it is a positive integer.
  const std::string& param(const std::string& name) const;
  std::int64_t id_param(const std::string& name,
                        const std::string& not_found_code = "not-found") const;
  std::int64_t user_id() const { return user->id; }
  std::int64_t company_id() const { return company->company_id; }
  json body() const { return req.json_body(); }

  // Live events go out only when the handler returns a success answer, after its
  // transaction committed; a handler that throws (rolled back) publishes nothing.
  void publish(std::string channel, std::string event, json payload) {
    pending_events.push_back({std::move(channel), std::move(event), std::move(payload)});
  }
  struct PendingEvent {
    std::string channel, event;
    json payload;
  };
  std::vector<PendingEvent> pending_events = {};
};

}  // namespace http
}  // namespace kelvane
