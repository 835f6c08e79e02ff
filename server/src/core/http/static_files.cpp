/*
 * Supports static-file serving. StaticRoot maps request paths to regular files under a canonical
 * root directory. It refuses ".." segments, targets that canonicalise outside the root, and
 * configured refused paths. accepts_encoding decides whether an Accept-Encoding header admits one
 * coding, and is_hashed_asset recognises fingerprinted file names under /assets/. When the
 * directory is empty or missing, the constructor leaves root_ empty and resolve refuses every
 * path.
 */
#include "core/http/static_files.hpp"

#include <algorithm>
#include <cctype>

namespace kelvane::http {

namespace fs = std::filesystem;

namespace {

// Longer paths are refused before the filesystem is touched.
constexpr std::size_t kMaxPath = 4096;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Only space and tab are stripped, the blanks allowed around header list items.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "q=0", "q=0.000": refused; any other weight (or none) admits the coding.
bool weight_admits(std::string_view params) {
  // Only the first q parameter decides. "level=1;q=0" skips level and refuses, "q=0.5" and
  // "q=0.001" admit, and an empty "q=" counts as zero.
  while (!params.empty()) {
    auto semi = params.find(';');
    auto param = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    auto value = trim(param.substr(2));
    return value.find_first_not_of("0.") != std::string_view::npos;
  }
  return true;
}

}  // namespace

StaticRoot::StaticRoot(const std::string& dir, const std::vector<std::string>& refused) {
  if (dir.empty()) return;
  std::error_code ec;
  auto root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) return;
  root_ = std::move(root);
  for (const auto& r : refused) {
    if (r.empty()) continue;
    // weakly_canonical gives the same form as resolve's canonical results even for files that do
    // not exist yet. On failure, the raw string is kept.
    auto canonical = fs::weakly_canonical(r, ec);
    refused_.push_back(ec ? r : canonical.string());
  }
}

bool is_hostile_static_path(std::string_view p) {
  // Any ".." segment is refused outright, even when it would stay inside the root ("a/../a").
  // "..." and "..a" are ordinary names.
  if (p.find('\0') != std::string_view::npos || p.find('\\') != std::string_view::npos) return true;
  for (std::size_t pos = 0;;) {
    auto next = p.find('/', pos);
    if (p.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos) == "..")
      return true;
    if (next == std::string_view::npos) return false;
    pos = next + 1;
  }
}

std::optional<fs::path> StaticRoot::resolve(std::string_view p) const {
  if (root_.empty() || p.size() > kMaxPath || is_hostile_static_path(p)) return std::nullopt;
  // Built from non-empty segments only, so no part of the request can be an absolute
  // path that replaces the root.
  fs::path candidate = root_;
  bool named = false;
  for (std::size_t pos = 0;;) {
    auto next = p.find('/', pos);
    auto seg = p.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    // Empty and "." segments add nothing, so "/" or "./" names no file and yields nullopt.
    if (!seg.empty() && seg != ".") {
      candidate /= std::string(seg);
      named = true;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  if (!named) return std::nullopt;
  // Symbolic links are followed and the result must still lie inside the root.
  std::error_code ec;
  fs::path canonical = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  // The comparison is by path component, so the root "/srv/www" does not admit "/srv/www2/x" as a
  // string prefix would. The canonical path must also have at least one component beyond the root.
  auto [r, c] = std::mismatch(root_.begin(), root_.end(), canonical.begin(), canonical.end());
  if (r != root_.end() || c == canonical.end()) return std::nullopt;
  // Directories and other non-regular files are not served.
  if (!fs::is_regular_file(canonical, ec) || refused(canonical)) return std::nullopt;
  return canonical;
}

bool StaticRoot::refused(const fs::path& canonical) const {
  const auto& s = canonical.native();
  for (const auto& r : refused_) {
    // Refuses the exact path and any path made by appending '-' and more; e.g. refusing
    // "/data/x.db" also covers "/data/x.db-journal".
    if (s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '-'))
      return true;
  }
  return false;
}

bool accepts_encoding(std::string_view header, std::string_view coding) {
  std::optional<bool> exact, wildcard;
  while (!header.empty()) {
    auto comma = header.find(',');
    auto item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    auto semi = item.find(';');
    auto name = trim(item.substr(0, semi));
    auto params = semi == std::string_view::npos ? std::string_view{} : item.substr(semi + 1);
    // An exact entry beats the wildcard whatever their order, and a later duplicate overrides an
    // earlier one. "gzip;q=0, *" refuses gzip, "*;q=0.5" admits br, and a header naming neither
    // gives false.
    if (iequals(name, coding))
      exact = weight_admits(params);
    else if (name == "*")
      wildcard = weight_admits(params);
  }
  if (exact) return *exact;
  return wildcard.value_or(false);
}

// Example: "/assets/index-AbC12345.js" has stem "index-AbC12345" (14 chars), stem[5] is '-', and
// the last 8 characters are alphanumeric, so it is true. Subdirectories count because the name is
// taken after the last slash.
bool is_hashed_asset(std::string_view p) {
  constexpr std::string_view prefix = "/assets/";
  if (p.substr(0, prefix.size()) != prefix) return false;
  auto name = p.substr(p.rfind('/') + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  auto stem = name.substr(0, dot);
  constexpr std::size_t kHash = 8;
  // The stem needs the dash, the 8 hash characters and at least one character before the dash.
  if (stem.size() < kHash + 2 || stem[stem.size() - kHash - 1] != '-') return false;
  auto hash = stem.substr(stem.size() - kHash);
  return std::all_of(hash.begin(), hash.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

}  // namespace kelvane::http
