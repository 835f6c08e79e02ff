/*
 * Sanitises browser-written rich text against an allow-list and measures the length a reader sees.
 * One scanner, walk, splits the input into character data and parsed tags, and skips comments,
 * declarations, processing instructions and whole dropped elements. sanitize_rich_text and
 * rich_text_length both drive that scanner with their own callbacks, so they agree on what counts
 * as text. Sanitising re-escapes stray '<', '>' and bare '&', rebuilds each allowed tag without
 * attributes except a checked href on links, and keeps a stack of open elements so every closing
 * tag balances.
 */
#include "rich_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace kelvane::customers {
namespace {

// parse_tag lower-cases names before they are looked up, so every entry here must be lower-case.
constexpr std::array<std::string_view, 22> kAllowed{
    "p",  "br", "strong", "b",  "em", "i",          "u", "s",    "strike", "ul",   "ol",
    "li", "h1", "h2",     "h3", "h4", "blockquote", "a", "span", "div",    "code", "hr"};
// These elements lose their tags and also everything up to their matching end tag, not just the
// tags.
constexpr std::array<std::string_view, 12> kDropWithContent{
    "script",   "style",    "iframe", "object", "embed", "template",
    "noscript", "textarea", "title",  "svg",    "math",  "select"};

// Only these two allowed tags stay off the open-element stack, so they never get a closing tag.
bool is_void(std::string_view t) {
  return t == "br" || t == "hr";
}
bool is_allowed(std::string_view t) {
  return std::find(kAllowed.begin(), kAllowed.end(), t) != kAllowed.end();
}
bool drops_content(std::string_view t) {
  return std::find(kDropWithContent.begin(), kDropWithContent.end(), t) != kDropWithContent.end();
}
// ASCII-only tests that ignore the C locale, so no byte of a multi-byte UTF-8 character counts as
// a letter, digit or space.
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9');
}
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other byte, UTF-8 bytes included, comes back
// unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

void append_utf8(std::string& out, unsigned cp) {
  // Zero, values past the Unicode range and surrogate halves become U+FFFD, so a numeric reference
  // can never produce a NUL or invalid UTF-8.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two-byte form, for example U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
    // giving 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of a well-formed character reference at s[0] == '&' (0 when there is none).
std::size_t entity_length(std::string_view s) {
  // s[0] is taken to be the '&', so scanning starts just after it.
  std::size_t i = 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    // At most 8 digits are read, which keeps the later std::stoul within range. A longer run
    // leaves i on a digit instead of ';', so the reference is refused.
    while (
        i < s.size() && i - start < 8 &&
        (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0 : (s[i] >= '0' && s[i] <= '9')))
      ++i;
    if (i == start) return 0;
  } else {
    const std::size_t start = i;
    while (i < s.size() && i - start < 32 && is_alnum(s[i])) ++i;
    if (i == start) return 0;
  }
  // The result counts both '&' and ';': "&#x41;" gives 6 and "&amp;" gives 5. Without the ';'
  // nothing is recognised.
  return i < s.size() && s[i] == ';' ? i + 1 : 0;
}

// Decodes the references an attribute value may use to hide a scheme.
std::optional<std::string> decode_attribute(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out.push_back(v[i]);
      continue;
    }
    const std::size_t len = entity_length(v.substr(i));
    // A bare or malformed '&' stays literal; escape_attr escapes it again on output.
    if (len == 0) {
      out.push_back('&');
      continue;
    }
    // Strips the '&' and ';', so "&#x41;" leaves "#x41".
    std::string_view ref = v.substr(i + 1, len - 2);
    if (ref[0] == '#') {
      const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
      // "#x41" parses "41" in base 16 to 65 and appends 'A'; entity_length already bounded the
      // digit count.
      append_utf8(out, static_cast<unsigned>(std::stoul(std::string(ref.substr(hex ? 2 : 1)),
                                                        nullptr, hex ? 16 : 10)));
    } else if (ref == "amp") {
      out.push_back('&');
    } else if (ref == "lt") {
      out.push_back('<');
    } else if (ref == "gt") {
      out.push_back('>');
    } else if (ref == "quot") {
      out.push_back('"');
    } else if (ref == "apos") {
      out.push_back('\'');
    } else {
      return std::nullopt;  // unknown named reference: refuse the value
    }
    // Skips the rest of the reference; the loop's ++i supplies the last step.
    i += len - 1;
  }
  return out;
}

bool safe_href(const std::string& decoded) {
  std::string v;
  for (char c : decoded)
    if (static_cast<unsigned char>(c) > 0x20) v.push_back(lower(c));
  return v.starts_with("http://") || v.starts_with("https://") || v.starts_with("mailto:") ||
         v.starts_with("tel:");
}

// Single quotes pass through unchanged because the only caller writes the value inside double
// quotes.
void escape_attr(std::string& out, std::string_view v) {
  for (char c : v) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
}

struct Tag {
  bool closing = false;
  std::string name;
  // Set only for an href attribute that decoded and passed safe_href, and it holds the decoded
  // text.
  std::optional<std::string> href;
  std::size_t end = 0;  // index just past '>'
};

// Parses a tag starting at s[pos] == '<'. nullopt when it is not markup.
std::optional<Tag> parse_tag(std::string_view s, std::size_t pos) {
  Tag tag;
  std::size_t i = pos + 1;
  if (i < s.size() && s[i] == '/') {
    tag.closing = true;
    ++i;
  }
  // A name must start with an ASCII letter, so "a < b" or "<3" is not markup and walk emits a
  // literal '<'.
  if (i >= s.size() || !is_alpha(s[i])) return std::nullopt;
  while (i < s.size() && (is_alnum(s[i]) || s[i] == '-')) tag.name.push_back(lower(s[i++]));
  while (i < s.size() && s[i] != '>') {
    // Whitespace and '/' between attributes are skipped, which also accepts a self-closing
    // "<br/>".
    if (is_space(s[i]) || s[i] == '/') {
      ++i;
      continue;
    }
    std::string attr;
    while (i < s.size() && !is_space(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
      attr.push_back(lower(s[i++]));
    while (i < s.size() && is_space(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && is_space(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char q = s[i++];
        // A quoted value may contain '>'; the tag ends only after the closing quote. An unclosed
        // quote turns the whole '<' into text.
        const std::size_t close = s.find(q, i);
        if (close == std::string_view::npos) return std::nullopt;
        value = std::string(s.substr(i, close - i));
        i = close + 1;
      } else {
        while (i < s.size() && !is_space(s[i]) && s[i] != '>') value.push_back(s[i++]);
      }
    }
    // Every other attribute (style, event handlers, class) is parsed only to be thrown away. With
    // several href attributes, the last one that passes is kept.
    if (attr == "href") {
      if (auto decoded = decode_attribute(value); decoded && safe_href(*decoded))
        tag.href = *decoded;
    }
  }
  // Input that ends before '>' is not a tag, and its '<' becomes text.
  if (i >= s.size()) return std::nullopt;
  tag.end = i + 1;
  return tag;
}

// Walks the markup; calls on_text for character data (raw, entities intact) and
// on_tag for allowed tags. Dropped elements are skipped with their content.
template <class OnText, class OnTag>
void walk(std::string_view s, OnText on_text, OnTag on_tag) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      const std::size_t next = s.find('<', i);
      const std::size_t end = next == std::string_view::npos ? s.size() : next;
      on_text(s.substr(i, end - i));
      i = end;
      continue;
    }
    // An unclosed comment swallows everything to the end of the input.
    if (s.substr(i).starts_with("<!--")) {
      const std::size_t close = s.find("-->", i + 4);
      i = close == std::string_view::npos ? s.size() : close + 3;
      continue;
    }
    // Doctype, CDATA openers and processing instructions are removed up to the first '>'.
    if (s.substr(i).starts_with("<!") || s.substr(i).starts_with("<?")) {
      const std::size_t close = s.find('>', i);
      i = close == std::string_view::npos ? s.size() : close + 1;
      continue;
    }
    auto tag = parse_tag(s, i);
    // The walker sends the '<' as text, where the sanitiser escapes it to "&lt;", then scanning
    // resumes at the next character.
    if (!tag) {
      on_text("<");
      ++i;
      continue;
    }
    i = tag->end;
    // Only an opening tag skips content; a stray "</script>" is simply not allowed and disappears.
    if (!tag->closing && drops_content(tag->name)) {
      // Skip to the matching end tag (case-insensitive), or to the end.
      std::string lowered;
      // The lower-cased copy of the rest of the input lets "</SCRIPT" match.
      lowered.reserve(s.size() - i);
      for (std::size_t k = i; k < s.size(); ++k) lowered.push_back(lower(s[k]));
      const std::size_t close = lowered.find("</" + tag->name);
      if (close == std::string::npos) {
        i = s.size();
      } else {
        // close is an offset from i, so i + close points back into s. For "<style>a{}</STYLE>b",
        // scanning resumes at "b".
        const std::size_t gt = s.find('>', i + close);
        i = gt == std::string_view::npos ? s.size() : gt + 1;
      }
      continue;
    }
    // Tags that are neither allowed nor dropping vanish but keep their inner text, so
    // "<font>hi</font>" yields "hi".
    if (is_allowed(tag->name)) on_tag(*tag);
  }
}

}  // namespace

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
  return n;
}

std::string sanitize_rich_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  // Names of the allowed non-void elements emitted so far, innermost last.
  std::vector<std::string> open;
  walk(
      html,
      [&](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          const char c = text[i];
          // Well-formed references are kept as they are, so "&lt;" stays one entity instead of
          // becoming "&amp;lt;".
          if (c == '&') {
            const std::size_t len = entity_length(text.substr(i));
            if (len > 0) {
              out.append(text.substr(i, len));
              i += len - 1;
            } else {
              out += "&amp;";
            }
          } else if (c == '<') {
            out += "&lt;";
          } else if (c == '>') {
            out += "&gt;";
          } else {
            out.push_back(c);
          }
        }
      },
      [&](const Tag& tag) {
        if (tag.closing) {
          auto it = std::find(open.rbegin(), open.rend(), tag.name);
          // A closing tag with nothing open to match, such as a lone "</div>", emits nothing.
          if (it == open.rend()) return;
          // keep is the number of entries below the match, and every element above it is closed
          // too. With open = [p, strong, em], "</strong>" gives keep 1, emits "</em></strong>" and
          // leaves [p].
          const auto keep = static_cast<std::size_t>(open.rend() - it) - 1;
          while (open.size() > keep) {
            out += "</" + open.back() + ">";
            open.pop_back();
          }
          return;
        }
        out += "<" + tag.name;
        // An <a> whose href was missing or refused is written bare; every link that is kept also
        // gets rel and target.
        if (tag.name == "a" && tag.href) {
          out += " href=\"";
          escape_attr(out, *tag.href);
          out += "\" rel=\"noopener noreferrer\" target=\"_blank\"";
        }
        out += ">";
        if (!is_void(tag.name)) open.push_back(tag.name);
      });
  // Closes what is still open, innermost first, so the output is always balanced.
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

// Uses the same walk as the sanitiser but ignores tags. Dropped elements and comments count
// nothing, and a '<' that was not markup counts as one character, matching the "&lt;" the
// sanitiser writes.
std::size_t rich_text_length(std::string_view html) {
  std::size_t n = 0;
  walk(
      html,
      [&](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '&') {
            // Each well-formed reference counts once, so "a&amp;b" is 3.
            if (const std::size_t len = entity_length(text.substr(i)); len > 0) {
              ++n;
              i += len - 1;
              continue;
            }
          }
          if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) ++n;
        }
      },
      [](const Tag&) {});
  return n;
}

}  // namespace kelvane::customers
