/*
 * Builds a trie from declared routes and matches request paths against it. It also implements the
 * Context accessors. add walks the split segments, creating literal children or the node's single
 * parameter child. It then stores the route under its method and wraps the handler so that queued
 * live events are published only after a successful answer. match searches depth-first, trying
 * literals before the parameter, and collects parameter values. It also records whether any method
 * serves the path, so the caller can tell 405 from 404.
 */
#include "core/http/router.hpp"

#include <stdexcept>

#include "core/app.hpp"
#include "core/http/records.hpp"
#include "core/live/hub.hpp"

namespace kelvane::http {

// The parameter child's name is kept on the parent, so a node has at most one parameter name.
// std::less<> lets string_view segments be looked up without building strings.
struct Router::Node {
  std::map<std::string, std::unique_ptr<Node>, std::less<>> literal;
  std::unique_ptr<Node> param;
  std::string param_name;
  std::map<std::string, Route> routes;  // by method
};

namespace {

// Empty segments are dropped, so "a//b/" and "/a/b" both give {"a","b"}. An empty path gives no
// parts and ends at the root.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

Router::Router() : root_(std::make_unique<Node>()) {}
Router::~Router() = default;

void Router::add(Route route) {
  Node* node = root_.get();
  for (auto part : split(route.path)) {
    // Only a braced segment with at least one character inside is a parameter; "{}" stays a
    // literal.
    if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
      std::string name(part.substr(1, part.size() - 2));
      if (!node->param) {
        node->param = std::make_unique<Node>();
        node->param_name = name;
      } else if (node->param_name != name) {
        throw std::logic_error("route " + route.path + ": parameter {" + name + "} clashes with {" +
                               node->param_name + "}");
      }
      node = node->param.get();
    } else {
      auto& child = node->literal[std::string(part)];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
  }
  if (node->routes.count(route.method)) {
    throw std::logic_error("route declared twice: " + route.method + " " + route.path);
  }
  // Events a handler queued go out once it has answered with success.
  route.handler = [inner = std::move(route.handler)](Context& ctx) {
    Response res = inner(ctx);
    if (res.status < 400 && !ctx.pending_events.empty()) {
      for (const auto& e : ctx.pending_events)
        live::publish(ctx.app.hub, e.channel, e.event, e.payload);
      ctx.pending_events.clear();
    }
    return res;
  };
  // The key is copied out first so that it is not read from the moved-from route.
  std::string method = route.method;
  node->routes.emplace(std::move(method), std::move(route));
}

namespace {

// Depth-first with literals first, so "orders/statistics" beats "orders/{id}",
// yet "orders/5/items" still reaches "orders/{id}/items" when no literal path fits.
const Router::Match* find(const auto& node, const std::vector<std::string_view>& parts,
                          std::size_t i, std::string_view method, Router::Match& out,
                          bool& any_path) {
  if (i == parts.size()) {
    // A node with no routes is not a path end (e.g. "orders" when only "orders/{id}" exists), so
    // any_path stays false. A node with routes but not this method sets it and returns null, which
    // leads to 405.
    if (node.routes.empty()) return nullptr;
    any_path = true;
    auto it = node.routes.find(std::string(method));
    if (it == node.routes.end()) return nullptr;
    out.route = &it->second;
    return &out;
  }
  auto lit = node.literal.find(parts[i]);
  if (lit != node.literal.end()) {
    if (find(*lit->second, parts, i + 1, method, out, any_path)) return &out;
  }
  if (node.param) {
    // The value is set before descending and erased if that branch fails. For example,
    // "orders/statistics/items" first tries the literal "statistics", and if that fails it retries
    // with id="statistics".
    out.params[node.param_name] = std::string(parts[i]);
    if (find(*node.param, parts, i + 1, method, out, any_path)) return &out;
    out.params.erase(node.param_name);
  }
  return nullptr;
}

}  // namespace

Router::Match Router::match(std::string_view method, std::string_view path) const {
  Match m;
  auto parts = split(path);
  bool any_path = false;
  find(*root_, parts, 0, method, m, any_path);
  m.path_known = any_path || m.route != nullptr;
  // A 404 or 405 match carries no parameters.
  if (!m.route) m.params.clear();
  return m;
}

// ---- Context

db::Connection& Context::db() {
  return app.db.conn();
}

const std::string& Context::param(const std::string& name) const {
  // The function-local static lets a missing name return a reference to an empty string.
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

std::int64_t Context::id_param(const std::string& name, const std::string& not_found_code) const {
  const auto id = parse_id(param(name));
  // A missing or malformed id ("abc", "0", "-1") answers 404 with the caller's code, the same as
  // an absent row.
  if (!id) throw ApiError(404, not_found_code);
  return *id;
}

}  // namespace kelvane::http
