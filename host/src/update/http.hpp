// Blocking HTTPS GET for the updater (run on a worker thread).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvane::update {

struct HttpOptions {
  bool allow_loopback_http = false;  // tests only
  std::size_t max_bytes = 512u << 20;
};

struct HttpResult {
  int status = 0;
  std::string error;  // non-empty: transport failure
};

// Follows up to 5 redirects, each checked against the same URL rule.
// `on_start` gets the Content-Length (nullopt when unknown); `on_chunk` returns
// false to abort. Content encodings are not negotiated, so byte counts are raw.
HttpResult http_get(const std::string& url, const HttpOptions& opts,
                    const std::function<void(std::optional<std::uint64_t>)>& on_start,
                    const std::function<bool(const char*, std::size_t)>& on_chunk);

}  // namespace kelvane::update
