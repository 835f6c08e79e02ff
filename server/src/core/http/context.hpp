// What a handler receives: the request, its path parameters, the signed-in user
// and the company scope the router has already checked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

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
};

}  // namespace http
}  // namespace kelvane
