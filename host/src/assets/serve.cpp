/*
 * Answers one request. Only GET and HEAD pass; the path is resolved against the table and the
 * entry decompressed. The MIME type is then chosen from the key and at most the first 16 bytes of
 * the body.
 */
#include "assets/serve.hpp"

#include "assets/resolve.hpp"

namespace kelvane::assets {

shell::SchemeResponse serve(const Table& table, std::string_view method, std::string_view path) {
  shell::SchemeResponse r;
  if (method != "GET" && method != "HEAD") {
    r.status = 405;
    r.error = "method not allowed";
    return r;
  }
  auto hit = resolve(table, path);
  if (!hit) {
    r.status = 404;
    r.error = "asset not found";
    return r;
  }
  auto body = decompress(hit->entry);
  if (!body) {
    r.status = 500;
    r.error = "asset is corrupt: " + hit->key;
    return r;
  }
  r.mime = mime_type(hit->key, std::string_view(*body).substr(0, 16));
  if (hit->key == "/index.html") r.headers.emplace_back("Cache-Control", "no-cache");
  // HEAD gets the same type and headers, but no body.
  if (method == "GET") r.body = std::move(*body);
  return r;
}

}  // namespace kelvane::assets
