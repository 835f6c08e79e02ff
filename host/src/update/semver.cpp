/*
 * Parses semantic versions into digit-string parts and pre-release identifiers. It orders them by
 * semantic-version precedence without converting numbers, so parts of any length compare
 * correctly. is_newer combines both steps and treats a side that does not parse as not newer.
 */
#include "update/semver.hpp"

namespace kelvane::update {
namespace {
bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
bool valid_numeric(std::string_view s) {
  // Zero alone is allowed; "01" is not.
  return is_digits(s) && (s.size() == 1 || s[0] != '0');
}
bool valid_ident(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}
// Empty pieces are kept, so "1..2" or a trailing dot yields an empty part that the validators then
// reject.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    auto p = s.find(sep, start);
    out.push_back(
        s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}
// Digit strings of any length, compared without overflow.
int cmp_num(std::string_view a, std::string_view b) {
  // With leading zeros ruled out, the longer digit string is the larger: "10" beats "9". Strings
  // of equal length compare character by character.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}
}  // namespace

std::optional<Version> parse_version(std::string_view s) {
  if (s.empty() || s.size() > 256) return std::nullopt;
  // Build metadata is validated and then cut off, so "1.2.3+b.5" parses like "1.2.3" and plays no
  // part in comparing.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    for (auto id : split(s.substr(plus + 1), '.'))
      if (!valid_ident(id)) return std::nullopt;
    s = s.substr(0, plus);
  }
  std::string_view pre;
  // The first hyphen left after the build cut starts the pre-release, so later hyphens belong to
  // its identifiers: "1.0.0-rc-1" gives the single identifier "rc-1".
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    pre = s.substr(dash + 1);
    s = s.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }
  auto core = split(s, '.');
  if (core.size() != 3) return std::nullopt;
  for (auto c : core)
    if (!valid_numeric(c)) return std::nullopt;
  Version v{std::string(core[0]), std::string(core[1]), std::string(core[2]), {}};
  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!valid_ident(id)) return std::nullopt;
      if (is_digits(id) && !valid_numeric(id)) return std::nullopt;
      v.prerelease.emplace_back(id);
    }
  }
  return v;
}

int compare(const Version& a, const Version& b) {
  if (int c = cmp_num(a.major, b.major)) return c;
  if (int c = cmp_num(a.minor, b.minor)) return c;
  if (int c = cmp_num(a.patch, b.patch)) return c;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() && b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;  // a pre-release sorts below its release
  }
  // Identifiers compare pairwise: numeric ones by value, numeric below alphanumeric, and
  // alphanumeric in ASCII order. If one list is a prefix of the other, the shorter sorts first,
  // for example 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta.
  for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const auto &x = a.prerelease[i], &y = b.prerelease[i];
    bool nx = is_digits(x), ny = is_digits(y);
    int c;
    if (nx && ny)
      c = cmp_num(x, y);
    else if (nx != ny)
      c = nx ? -1 : 1;
    else
      c = x < y ? -1 : (x == y ? 0 : 1);
    if (c) return c;
  }
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

bool is_newer(std::string_view running, std::string_view offered) {
  auto r = parse_version(running), o = parse_version(offered);
  return r && o && compare(*o, *r) > 0;
}

}  // namespace kelvane::update
