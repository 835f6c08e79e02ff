/*
 * Maps a request path to a table entry and picks a content type for the served key. resolve strips
 * and percent-decodes the path, then tries a fixed list of keys with Table::find. This lets a path
 * without an extension reach an ".html" file or a folder's index.html.
 */
#include "assets/resolve.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

namespace kelvane::assets {
namespace {
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool starts(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, so "a%2Fb" becomes "a/b". Anything else is
    // copied byte for byte.
    if (s[i] == '%' && i + 2 < s.size() && hexval(s[i + 1]) >= 0 && hexval(s[i + 2]) >= 0) {
      out.push_back(char(hexval(s[i + 1]) * 16 + hexval(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);  // a stray "%" stays literal
    }
  }
  return out;
}

std::optional<Resolved> resolve(const Table& table, std::string_view request_path) {
  std::string_view p = request_path;
  // Only one trailing '/' is removed, so "/docs/" tries "/docs", "/docs.html", "/docs/index.html"
  // and then "/index.html".
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  // An empty path or a bare "/" becomes "index.html". One leading '/' is dropped so the '/' added
  // to each candidate is not doubled.
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html",
                                                 "/" + path + "/index.html", "/index.html"};
  // The root page is the last candidate, so any unmatched path falls back to it. nullopt comes
  // back only when the table lacks "/index.html".
  for (const auto& key : candidates) {
    if (auto e = table.find(key)) return Resolved{key, *e};
  }
  return std::nullopt;
}

std::string mime_type(std::string_view key, std::string_view head) {
  static constexpr std::pair<std::string_view, std::string_view> by_ext[] = {
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".html", "text/html"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".ico", "image/vnd.microsoft.icon"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".eps", "application/postscript"},
      {".txt", "text/plain"},
      {".map", "application/json"},
      {".pdf", "application/pdf"},
  };
  // Only the extension of the last path component counts, compared in lowercase. "/A.JS" gives
  // text/javascript, while "/v1.2/app" has no dot in its name and goes to the byte checks.
  auto slash = key.rfind('/');
  auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (auto& [e, m] : by_ext)
      if (ext == e) return std::string(m);
  }
  // Sniff the first bytes for files without a known extension.
  if (starts(head, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts(head, "\xff\xd8\xff")) return "image/jpeg";
  if (starts(head, "GIF87a") || starts(head, "GIF89a")) return "image/gif";
  // The WEBP tag is read from bytes 8 to 11, so head must hold at least 12 bytes.
  if (starts(head, "RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "image/webp";
  if (starts(head, std::string_view("\0asm", 4))) return "application/wasm";
  if (starts(head, "wOF2")) return "font/woff2";
  if (starts(head, "wOFF")) return "font/woff";
  if (starts(head, std::string_view("\0\1\0\0", 4))) return "font/ttf";
  if (starts(head, "OTTO")) return "font/otf";
  if (starts(head, "%PDF-")) return "application/pdf";
  if (starts(head, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
  // Reached when neither a listed extension nor any leading-byte check matched.
  return "application/octet-stream";
}

}  // namespace kelvane::assets
