// libFuzzer over the request-body parser: any body either becomes a JSON object no
// deeper than the cap (which handlers may copy and compare freely) or a 400/422.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/http/json_depth.hpp"
#include "core/http/message.hpp"

using namespace kelvane;

namespace {

int depth_of(const json& root) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d);
    for (const auto& child : *v) stack.emplace_back(&child, d + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  http::Request req;
  req.body.assign(reinterpret_cast<const char*>(data), size);
  try {
    json body = req.json_body();
    if (!body.is_object() || depth_of(body) > http::kMaxJsonDepth) __builtin_trap();
    json copy = body;  // what handlers do; recursive inside the library
    if (copy != body) __builtin_trap();
    (void)copy.dump(-1, ' ', false, json::error_handler_t::replace);
  } catch (const http::ApiError& e) {
    if (e.status() != 400 && e.status() != 422) __builtin_trap();
  }
  return 0;
}
