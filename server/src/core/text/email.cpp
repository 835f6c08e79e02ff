/*
 * Checks and normalizes e-mail addresses byte by byte, decoding UTF-8 only to refuse one range.
 * is_valid_email requires a single '@' and rejects blanks, controls and header-special ASCII
 * anywhere. It then checks the dots in the local part and passes the domain to valid_domain, which
 * walks the dot-separated labels.
 */
#include "core/text/email.hpp"

namespace kelvane::text {
namespace {

bool forbidden_ascii(unsigned char c) {
  // 0x20 and below covers the space and every C0 control.
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '\\':
    case ',':
    case ';':
    case ':':
    case '"':
      return true;
    default:
      return false;
  }
}

bool is_label_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c >= 0x80;
}

bool valid_domain(std::string_view domain) {
  int labels = 0;
  std::size_t start = 0;
  while (true) {
    auto dot = domain.find('.', start);
    auto label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty label catches a leading, trailing or doubled dot: "a..b" yields an empty middle
    // label.
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!is_label_char(c)) return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2;
}

}  // namespace

bool is_valid_email(std::string_view email) {
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == email.size() ||
      email.find('@', at + 1) != std::string_view::npos)
    return false;
  for (std::size_t i = 0; i < email.size(); ++i) {
    auto c = static_cast<unsigned char>(email[i]);
    if (c < 0x80) {
      if (forbidden_ascii(c)) return false;
    } else if (c == 0xC2 && i + 1 < email.size() &&
               static_cast<unsigned char>(email[i + 1]) <= 0xA0) {
      return false;  // U+0080..U+00A0: C1 controls and the no-break space
    }
  }
  auto local = email.substr(0, at);
  // The local part is never empty here because an '@' at position 0 was refused above, so front()
  // and back() are safe to call.
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
    return false;
  return valid_domain(email.substr(at + 1));
}

std::string normalize_email(std::string_view email) {
  auto b = email.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = email.find_last_not_of(" \t\r\n");
  std::string out(email.substr(b, e - b + 1));
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace kelvane::text
