/*
 * Runs every request below the transport inside a database request scope. /api paths go through
 * OPTIONS preflight, a bare /api probe, or run_api, which matches the route and applies the
 * guard's sign-in, password-change, company and permission checks before calling the handler.
 * Other GET/HEAD paths are served from the web directory by serve_web. Any thrown ApiError, JSON
 * type error or other exception becomes a JSON error answer. API answers then get no-store caching
 * and CORS headers, errors included.
 */
#include "core/http/dispatch.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/auth/auth.hpp"
#include "core/http/static_files.hpp"

namespace kelvane::http {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUploadPath = "/api/uploads";

bool origin_allowed(const App& app, const std::string& origin) {
  // This fixed origin is accepted in addition to the configured list.
  if (origin == "kelvane://app") return true;
  for (const auto& o : app.settings.allowed_origins)
    if (o == origin) return true;
  return false;
}

void add_cors(const App& app, const Request& req, Response& res) {
  const auto& origin = req.header("origin");
  // A missing or unlisted origin gets no CORS headers at all, so the browser withholds the answer.
  if (origin.empty() || !origin_allowed(app, origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
}

Response error_response(const ApiError& e) {
  return Response::json(e.body(), e.status());
}

std::string bearer_token(const Request& req) {
  const auto& h = req.header("authorization");
  // "Bearer  abc  " gives " abc": only trailing spaces are cut. A header of spaces alone after the
  // scheme gives "", which run_api answers with 401.
  if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0)) {
    auto t = h.substr(7);
    auto end = t.find_last_not_of(' ');
    return end == std::string::npos ? std::string{} : t.substr(0, end + 1);
  }
  return {};
}

std::int64_t parse_company_id(const std::string& v) {
  // Empty, non-digit or over-18-digit values give 0, which run_api turns into 403
  // company-not-selected. At most 18 digits always fit in int64, so stoll cannot overflow.
  if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoll(v);
}

Response run_api(App& app, const Request& req, std::string_view rel) {
  // HEAD runs the GET route; the transport sends the headers only.
  auto m = app.router.match(req.method == "HEAD" ? std::string_view("GET") : req.method, rel);
  // path_known means the path exists under another method, so the answer is 405 and not 404.
  if (!m.route) {
    if (m.path_known) throw ApiError(405, "method-not-allowed");
    throw ApiError(404, "not-found");
  }
  const Route& route = *m.route;
  Context ctx{req, app, std::move(m.params), std::nullopt, std::nullopt};
  // Guards run in order: token, user, forced password change, company header, company access,
  // suspension, then permission. The first failure decides the error. signed_in_any routes skip
  // the password-change block.
  if (route.guard.access != Access::open) {
    auto& db = app.db.conn();
    auto token = bearer_token(req);
    if (token.empty()) throw ApiError(401, "unauthenticated");
    ctx.user = auth::user_by_token(db, token, db::now());
    if (!ctx.user) throw ApiError(401, "unauthenticated");
    if (route.guard.access != Access::signed_in_any && ctx.user->must_change_password) {
      throw ApiError(403, "password-change-required");
    }
    if (route.guard.access == Access::company) {
      std::int64_t company_id = parse_company_id(req.header("x-company-id"));
      if (company_id <= 0) throw ApiError(403, "company-not-selected");
      auto access = auth::company_access(db, ctx.user->id, company_id);
      if (!access) throw ApiError(403, "no-company-access");
      if (access->is_suspended) throw ApiError(403, "company-access-suspended");
      // Every Decision value either passes or throws, so ctx.company is set only after allow.
      switch (auth::decide(*access, route.guard.permission, route.guard.owner_only)) {
        case auth::Decision::allow:
          break;
        case auth::Decision::no_module_permission:
          throw ApiError(403, "no-module-permission");
        case auth::Decision::owner_only:
          throw ApiError(403, "owner-only");
      }
      ctx.company = std::move(access);
    }
  }
  return route.handler(ctx);
}

// Gives the last suffix without its dot, lowered. "app.JS" gives js, and a file without a suffix
// gives "".
std::string extension_of(const fs::path& p) {
  auto ext = p.extension().string();
  if (!ext.empty()) ext = ext.substr(1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Build-time Brotli or gzip copy beside the file, when the client takes it.
std::optional<std::pair<fs::path, const char*>> compressed_variant(const StaticRoot& root,
                                                                   const fs::path& file,
                                                                   const std::string& accept) {
  // Brotli is tried before gzip. Each copy is served only when the client accepts that coding and
  // the root resolves the file with .br or .gz appended.
  if (accept.empty()) return std::nullopt;
  for (auto [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    if (!accepts_encoding(accept, coding)) continue;
    fs::path name = file;
    name += suffix;
    if (auto variant = root.resolve(name.lexically_relative(root.root()).generic_string()))
      return std::pair{*variant, coding};
  }
  return std::nullopt;
}

Response serve_web(const App& app, const Request& req) {
  // The database never lies in the web root on purpose; should it be put there, it is
  // still not served (a second descriptor on it would drop SQLite's POSIX locks).
  StaticRoot root(app.settings.web_dir, {app.settings.db_path});
  if (!root.enabled()) throw ApiError(404, "not-found");
  // Anything that is not a file inside the root, probes included, is a client route.
  auto file = root.resolve(req.path);
  // An unresolved path falls back to /index.html. Only a missing index.html gives 404.
  bool fallback = !file;
  if (fallback) file = root.resolve("/index.html");
  if (!file) throw ApiError(404, "not-found");
  auto variant = compressed_variant(root, *file, req.header("accept-encoding"));
  Response res = file_response((variant ? variant->first : *file).string(), false, {});
  // The type is taken from the uncompressed file's extension, so a .br or .gz copy keeps the
  // asset's own type.
  res.content_type = mime_type_for(extension_of(*file));
  if (variant) res.set_header("Content-Encoding", variant->second);
  res.set_header("Vary", "Accept-Encoding");
  // Hashed build assets never change; index.html must always be fetched fresh.
  bool immutable = !fallback && is_hashed_asset(req.path);
  res.set_header("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
  return res;
}

}  // namespace

std::string mime_type_for(const std::string& ext) {
  static const std::map<std::string, std::string> types = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain; charset=utf-8"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"}};
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Reads the whole file into the body and answers 404 if it cannot be opened. The content type
// follows the path's extension.
Response file_response(const std::string& path, bool attachment, const std::string& download_name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ApiError(404, "not-found");
  std::ostringstream ss;
  ss << in.rdbuf();
  Response res;
  res.body = ss.str();
  res.content_type = mime_type_for(extension_of(path));
  res.set_header("X-Content-Type-Options", "nosniff");
  if (attachment) {
    std::string safe;
    // In the download name, every byte other than letters, digits, dot, dash and underscore
    // becomes _. "my report.pdf" gives my_report.pdf, and an empty result falls back to "file".
    for (char c : download_name)
      safe.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'
                         ? c
                         : '_');
    res.set_header("Content-Disposition",
                   "attachment; filename=\"" + (safe.empty() ? "file" : safe) + "\"");
  }
  return res;
}

std::size_t body_limit_for(const App& app, std::string_view method, std::string_view target) {
  // The query string is ignored.
  std::string_view path = target.substr(0, target.find('?'));
  if (method == "POST" && path == kUploadPath) {
    // With max_upload_mb = 10 the limit is 10485760 + 65536 = 10551296 bytes.
    return static_cast<std::size_t>(app.settings.max_upload_mb) * 1024 * 1024 + 64 * 1024;
  }
  // A cut plan document of a large job (thousands of placed pieces) runs to megabytes.
  if ((method == "POST" || method == "PUT") && path.starts_with("/api/companies/cute-plans")) {
    // The limit is whichever is larger, the configured limit or 16 MiB plus 64 KiB, so a larger
    // configured limit still applies.
    return std::max<std::size_t>(app.settings.max_body_bytes, 16 * 1024 * 1024 + 64 * 1024);
  }
  return app.settings.max_body_bytes;
}

Response dispatch(App& app, const Request& req) {
  db::Connection::RequestScope scope(app.db.conn());
  Response res;
  bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
  try {
    // A preflight always gets 204. The allow headers are added only for an accepted origin, and
    // add_cors below adds Allow-Origin.
    if (api && req.method == "OPTIONS") {
      res = Response::empty(204);
      const auto& origin = req.header("origin");
      if (!origin.empty() && origin_allowed(app, origin)) {
        res.set_header("Access-Control-Allow-Methods",
                       "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
        res.set_header(
            "Access-Control-Allow-Headers",
            "Authorization, Content-Type, Accept, X-Company-Id, X-Access-Code, X-Requested-With");
        res.set_header("Access-Control-Max-Age", "600");
      }
    } else if (api) {
      std::string_view rel(req.path);
      // Strips "/api/" (or just "/api") and any trailing slashes. "/api/" and "/api" both leave ""
      // for the probe, and "/api/x/" gives "x".
      rel.remove_prefix(std::min<std::size_t>(rel.size(), 5));
      while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
      if (rel.empty()) {
        // The client's connectivity probe.
        if (req.method != "GET" && req.method != "HEAD") {
          res = error_response(ApiError(405, "method-not-allowed"));
          res.set_header("Allow", "GET, HEAD, OPTIONS");
        } else {
          res = Response::json({{"name", "kelvane"}, {"status", "ok"}});
        }
      } else {
        res = run_api(app, req, rel);
      }
    } else if (!app.settings.web_dir.empty() && (req.method == "GET" || req.method == "HEAD")) {
      res = serve_web(app, req);
    } else {
      throw ApiError(404, "not-found");
    }
  } catch (const ApiError& e) {
    res = error_response(e);
  } catch (const json::exception& e) {
    // A field of the wrong JSON type reached a handler's get<>().
    res = Response::json({{"message", "invalid-field-type"}, {"errors", json::object()}}, 422);
  } catch (const std::exception& e) {
    std::cerr << "kelvane-server: " << req.method << ' ' << req.path << " failed: " << e.what()
              << '\n';
    res = Response::json({{"message", "server-error"}, {"errors", json::object()}}, 500);
  }
  // Runs after the catch blocks so error answers also carry no-store and CORS headers.
  if (api) {
    res.set_header("Cache-Control", "no-store");
    add_cors(app, req, res);
  }
  return res;
}

}  // namespace kelvane::http
