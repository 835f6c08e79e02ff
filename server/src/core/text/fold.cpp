/*
 * Small text helpers that work on UTF-8 bytes. fold_text lowers ASCII and maps Polish letters to
 * their base letter. Every other non-ASCII byte becomes a space, so the output is plain ASCII and
 * never longer than the input. utf8_length counts code points, trim cuts whitespace at both ends,
 * and strip_controls removes control bytes in place.
 */
#include "core/text/fold.hpp"

namespace kelvane::text {

std::string fold_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      continue;
    }
    // For a two-byte lead (110xxxxx) that has a following byte, the code point is the lead's low 5
    // bits followed by the next byte's low 6. Ł (C5 81) gives 0x141.
    if (i + 1 < s.size() && (c & 0xE0u) == 0xC0u) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      char folded = 0;
      switch (cp) {
        case 0x104:  // Ą ą
        case 0x105:
          folded = 'a';
          break;
        case 0x106:  // Ć ć
        case 0x107:
          folded = 'c';
          break;
        case 0x118:  // Ę ę
        case 0x119:
          folded = 'e';
          break;
        case 0x141:  // Ł ł
        case 0x142:
          folded = 'l';
          break;
        case 0x143:  // Ń ń
        case 0x144:
          folded = 'n';
          break;
        case 0xD3:  // Ó ó
        case 0xF3:
          folded = 'o';
          break;
        case 0x15A:  // Ś ś
        case 0x15B:
          folded = 's';
          break;
        case 0x179:  // Ź ź Ż ż
        case 0x17A:
        case 0x17B:
        case 0x17C:
          folded = 'z';
          break;
        default:
          break;
      }
      if (folded != 0) {
        out.push_back(folded);
        ++i;
        continue;
      }
    }
    // An unmatched lead byte and its continuation byte each become a space on their own pass, so
    // "ß" turns into two spaces.
    out.push_back(' ');  // other non-ASCII bytes separate words
  }
  return out;
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
  return n;
}

std::string trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return std::string(s.substr(b, e - b + 1));
}

bool strip_controls(std::string& s) {
  const auto before = s.size();
  // Removes C0 controls and DEL, tab and newline included. Bytes of multi-byte UTF-8 characters
  // are 0x80 or above, so they stay.
  std::erase_if(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  // True when at least one byte was removed.
  return s.size() != before;
}

}  // namespace kelvane::text
