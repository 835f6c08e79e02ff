/*
 * Decides from the update endpoint's HTTP answer whether a release is on offer. It checks the
 * status and JSON shape, compares the offered version with the running one, picks the download
 * entry for the target, and checks that entry's address by the same rule http_get applies to each
 * hop.
 */
#include "update/manifest.hpp"

#include <algorithm>
#include <cctype>

#include "update/semver.hpp"

namespace kelvane::update {
namespace {
std::optional<std::string> opt_string(const nlohmann::json& j, const char* k) {
  if (j.contains(k) && j[k].is_string()) return j[k].get<std::string>();
  return std::nullopt;
}
}  // namespace

bool download_url_allowed(std::string_view url, bool allow_loopback_http) {
  std::string lower(url.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // A space or control character anywhere in the address rejects it before any scheme is
  // considered.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  if (lower.rfind("https://", 0) == 0) return url.size() > 8;
  if (!allow_loopback_http || lower.rfind("http://", 0) != 0) return false;
  auto rest = url.substr(7);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (authority == host) return true;
    if (authority.substr(0, host.size()) == host && authority.size() > host.size() &&
        authority[host.size()] == ':')
      return true;
  }
  return false;
}

CheckResult evaluate_manifest(int status, std::string_view body, std::string_view running,
                              std::string_view target, bool allow_loopback_http) {
  if (status == 204) return NoUpdate{};
  if (status < 200 || status > 299)
    return CheckError{"update endpoint answered status " + std::to_string(status)};
  // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return CheckError{"update manifest is not a JSON object"};
  auto version = opt_string(j, "version");
  if (!version) return CheckError{"update manifest has no version"};
  // Some publishers prefix the version with "v".
  std::string v = *version;
  if (!v.empty() && v[0] == 'v') v.erase(0, 1);
  if (!parse_version(v)) return CheckError{"update manifest has an invalid version: " + *version};
  // A running version that does not parse also lands here as no update.
  if (!is_newer(running, v)) return NoUpdate{};

  Release r;
  r.version = v;
  r.notes = opt_string(j, "notes");
  r.pub_date = opt_string(j, "pub_date");
  r.raw = j;
  const nlohmann::json* entry = nullptr;
  if (j.contains("platforms")) {
    if (!j["platforms"].is_object())
      return CheckError{"update manifest platforms is not an object"};
    auto& p = j["platforms"];
    std::string t(target);
    if (p.contains(t) && p[t].is_object()) entry = &p[t];
  } else if (j.contains("url") || j.contains("signature")) {
    entry = &j;
  }
  if (!entry) return CheckError{"update manifest has no entry for " + std::string(target)};
  auto url = opt_string(*entry, "url");
  auto sig = opt_string(*entry, "signature");
  if (!url || !sig || sig->empty())
    return CheckError{"update manifest entry lacks url or signature"};
  if (!download_url_allowed(*url, allow_loopback_http))
    return CheckError{"update url is not https: " + *url};
  r.url = *url;
  r.signature = *sig;
  return r;
}

}  // namespace kelvane::update
