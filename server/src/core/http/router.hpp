// Routes: method + path under /api with {param} segments, what the caller must
// be, and the handler. A literal segment beats a parameter at the same place, so
// "orders/statistics" wins over "orders/{id}" whatever the order of declaration.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth/auth.hpp"
#include "core/http/context.hpp"
#include "core/http/message.hpp"

namespace kelvane::http {

using Handler = std::function<Response(Context&)>;

enum class Access {
  open,           // no sign-in
  signed_in,      // bearer token; refused with 403 "password-change-required" while that is due
  signed_in_any,  // bearer token, also while a password change is due
  company,        // signed_in + X-Company-Id of an active membership + the permission pair
};

struct Guard {
  Access access = Access::open;
  auth::PermissionPair permission;  // company routes; empty module = any member
  bool owner_only = false;
};

namespace guard {
inline Guard open() {
  return {Access::open, {}, false};
}
inline Guard signed_in() {
  return {Access::signed_in, {}, false};
}
inline Guard signed_in_any() {
  return {Access::signed_in_any, {}, false};
}
inline Guard member() {
  return {Access::company, {}, false};
}
inline Guard company(std::string module, std::string action) {
  return {Access::company, {std::move(module), std::move(action)}, false};
}
inline Guard owner() {
  return {Access::company, {}, true};
}
}  // namespace guard

struct Route {
  std::string method;  // GET POST PUT PATCH DELETE
  std::string path;    // relative to /api, e.g. "companies/roles/{id}"
  Guard guard;
  Handler handler;
};

class Router {
 public:
  Router();
  ~Router();
  void add(Route route);
  void get(std::string path, Guard g, Handler h) {
    add({"GET", std::move(path), std::move(g), std::move(h)});
  }
  void post(std::string path, Guard g, Handler h) {
    add({"POST", std::move(path), std::move(g), std::move(h)});
  }
  void put(std::string path, Guard g, Handler h) {
    add({"PUT", std::move(path), std::move(g), std::move(h)});
  }
  void patch(std::string path, Guard g, Handler h) {
    add({"PATCH", std::move(path), std::move(g), std::move(h)});
  }
  void del(std::string path, Guard g, Handler h) {
    add({"DELETE", std::move(path), std::move(g), std::move(h)});
  }

  struct Match {
    const Route* route = nullptr;  // null: no route for this method
    bool path_known = false;       // some method answers this path (405 rather than 404)
    std::map<std::string, std::string> params;
  };
  // `path` relative to /api, without leading or trailing slash.
  Match match(std::string_view method, std::string_view path) const;

 private:
  struct Node;
  std::unique_ptr<Node> root_;
};

}  // namespace kelvane::http
