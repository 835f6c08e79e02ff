/*
 * Sanitises and measures HTML from the browser editor. walk makes one pass over the input, sending
 * character data and allowed tags to two callbacks. On the way it skips comments, declarations,
 * processing instructions and the content of dangerous elements. sanitize_rich_text builds its
 * output from those callbacks: it escapes stray markup, keeps only tag names plus a checked link
 * href, and closes every element it opens. rich_text_length calls walk with a tag callback that
 * does nothing and counts visible characters. rich_text_is_blank is a separate, simpler scan that
 * uses neither walk nor the size cap.
 */
#include "core/text/rich_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelvane::text {
namespace {

// Tag names arrive already lower-cased from TagReader::parse. Any name not listed here, such as
// "img" or "table", is dropped, but its text content is kept.
constexpr std::array<std::string_view, 22> kAllowed{
    "p",  "br", "strong", "b",  "em", "i",          "u", "s",    "strike", "ul",   "ol",
    "li", "h1", "h2",     "h3", "h4", "blockquote", "a", "span", "div",    "code", "hr"};
// For these opening tags, walk skips everything up to the matching end tag, so their content never
// reaches the output or the character count.
constexpr std::array<std::string_view, 12> kDropWithContent{
    "script",   "style",    "iframe", "object", "embed", "template",
    "noscript", "textarea", "title",  "svg",    "math",  "select"};

// Void tags are written without being pushed on the open stack, and the depth cap does not apply
// to them.
bool is_void(std::string_view t) {
  return t == "br" || t == "hr";
}
bool is_allowed(std::string_view t) {
  return std::find(kAllowed.begin(), kAllowed.end(), t) != kAllowed.end();
}
bool drops_content(std::string_view t) {
  return std::find(kDropWithContent.begin(), kDropWithContent.end(), t) != kDropWithContent.end();
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9');
}
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
// Only the first argument is lowered, so the second must already be lower case; every caller
// passes a literal or a lower-cased tag name.
bool iequals(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

// Zero, surrogates and values above U+10FFFF become U+FFFD. For example, 0xE9 encodes as C3 A9 and
// 0x20AC as E2 82 AC.
void append_utf8(std::string& out, unsigned cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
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
// Looks at no more than 36 bytes.
std::size_t entity_length(std::string_view s) {
  // Example: "&#x41;" consumes '#' and 'x', reads two hex digits, finds ';' and returns 6. Both
  // "&amp" without ';' and "&#;" return 0. Digits are capped at 8 and names at 32 alphanumerics.
  std::size_t i = 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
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
  return i < s.size() && s[i] == ';' ? i + 1 : 0;
}

// Decodes the references an attribute value may use to hide a scheme.
std::optional<std::string> decode_attribute(std::string_view v) {
  // The text path keeps references as written, but href values are decoded before the scheme
  // check, so "&#106;avascript:" is judged as "javascript:".
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out.push_back(v[i]);
      continue;
    }
    const std::size_t len = entity_length(v.substr(i));
    if (len == 0) {
      out.push_back('&');
      continue;
    }
    // Strips the '&' and the ';'. ref is never empty, because entity_length needs at least one
    // digit or letter.
    std::string_view ref = v.substr(i + 1, len - 2);
    if (ref[0] == '#') {
      const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
      // At most eight digits reach stoul, so the value fits; append_utf8 turns out-of-range code
      // points into U+FFFD.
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
    // Moves to the ';', and the loop increment then steps past it.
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

// Output attributes are always double-quoted, so single quotes need no escaping.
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
  std::optional<std::string> href;
  std::size_t end = 0;  // index just past '>'
};

// Tag reader over one input. Every token inside a tag is skipped with a table of
// "next stop" positions built once, and the attribute positions from which a tag
// was found to run off the end are remembered, so a later '<' that walks into them
// gives up at once: hostile input ("<a<a<a…", unclosed quotes) costs linear time.
class TagReader {
 public:
  // Builds four next-stop tables: end of an attribute name, end of an unquoted value, next double
  // quote and next single quote. dead_ has one extra slot so that index s.size() is valid.
  explicit TagReader(std::string_view s)
      : s_(s),
        name_end_(
            next_of(s, [](char c) { return is_space(c) || c == '=' || c == '>' || c == '/'; })),
        bare_end_(next_of(s, [](char c) { return is_space(c) || c == '>'; })),
        dquote_(next_of(s, [](char c) { return c == '"'; })),
        squote_(next_of(s, [](char c) { return c == '\''; })),
        dead_(s.size() + 1, false) {}

  // Parses a tag starting at s[pos] == '<'. nullopt when it is not markup.
  std::optional<Tag> parse(std::size_t pos) {
    Tag tag;
    std::size_t i = pos + 1;
    if (i < s_.size() && s_[i] == '/') {
      tag.closing = true;
      ++i;
    }
    // A '<' or "</" not followed by a letter is text, as in "a < b" or "<3".
    if (i >= s_.size() || !is_alpha(s_[i])) return std::nullopt;
    while (i < s_.size() && (is_alnum(s_[i]) || s_[i] == '-')) tag.name.push_back(lower(s_[i++]));
    visited_.clear();
    hrefs_.clear();
    while (i < s_.size() && s_[i] != '>') {
      // The attribute loop's progress depends only on the current position, not on where the tag
      // began. A position once seen to run off the end will do so again, so it is rejected without
      // rescanning.
      if (dead_[i]) return give_up();
      visited_.push_back(i);
      if (is_space(s_[i]) || s_[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      // Example: in `<a href="x">` at 'h', the table gives the position of '='. If s_[i] is '='
      // itself, the name is empty but the value is still consumed, so the loop always advances.
      i = name_end_[i];
      const std::string_view attr = s_.substr(name_start, i - name_start);
      while (i < s_.size() && is_space(s_[i])) ++i;
      std::string_view value;
      if (i < s_.size() && s_[i] == '=') {
        ++i;
        while (i < s_.size() && is_space(s_[i])) ++i;
        if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
          const char q = s_[i++];
          const std::size_t close = (q == '"' ? dquote_ : squote_)[i];
          // An unclosed quote means no '>' can end this tag, so the '<' becomes text.
          if (close >= s_.size()) return give_up();
          value = s_.substr(i, close - i);
          i = close + 1;
        } else {
          const std::size_t start = i;
          i = bare_end_[i];
          value = s_.substr(start, i - start);
        }
      }
      // Attribute names are compared without case. Every other attribute, event handlers included,
      // is parsed only to skip past it.
      if (iequals(attr, "href")) hrefs_.push_back(value);
    }
    if (i >= s_.size()) return give_up();
    tag.end = i + 1;
    for (auto href : hrefs_) {
      if (auto decoded = decode_attribute(href); decoded && safe_href(*decoded))
        tag.href = std::move(*decoded);
    }
    return tag;
  }

 private:
  // Works right to left, storing for each index the first position at or after it where stop
  // holds, or s.size() if there is none. For "ab cd" with a space stop it gives [2,2,2,5,5,5].
  template <class Stop>
  static std::vector<std::size_t> next_of(std::string_view s, Stop stop) {
    std::vector<std::size_t> next(s.size() + 1, s.size());
    for (std::size_t k = s.size(); k-- > 0;) next[k] = stop(s[k]) ? k : next[k + 1];
    return next;
  }

  std::nullopt_t give_up() {
    for (auto v : visited_) dead_[v] = true;
    return std::nullopt;
  }

  std::string_view s_;
  std::vector<std::size_t> name_end_, bare_end_, dquote_, squote_;
  std::vector<bool> dead_;
  std::vector<std::size_t> visited_;
  std::vector<std::string_view> hrefs_;
};

// First "</name" at or after `from`, compared without case; npos when there is none.
std::size_t find_end_tag(std::string_view s, std::size_t from, std::string_view name) {
  // Compares only the name's length of bytes after "</"; the caller then searches for the
  // following '>'.
  for (std::size_t k = s.find("</", from); k != std::string_view::npos; k = s.find("</", k + 1)) {
    if (k + 2 + name.size() <= s.size() && iequals(s.substr(k + 2, name.size()), name)) return k;
  }
  return std::string_view::npos;
}

// Walks the markup; calls on_text for character data (raw, entities intact) and
// on_tag for allowed tags. Dropped elements are skipped with their content.
template <class OnText, class OnTag>
void walk(std::string_view s, OnText on_text, OnTag on_tag) {
  // Checked before TagReader allocates its tables, which hold several words per input byte.
  if (s.size() > kRichTextMaxInputBytes) throw std::length_error("rich text too long");
  TagReader reader(s);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      const std::size_t next = s.find('<', i);
      const std::size_t end = next == std::string_view::npos ? s.size() : next;
      on_text(s.substr(i, end - i));
      i = end;
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t close = s.find("-->", i + 4);
      // An unterminated comment hides the rest of the input.
      i = close == std::string_view::npos ? s.size() : close + 3;
      continue;
    }
    // Declarations such as "<!DOCTYPE" and processing instructions are dropped up to the next '>'.
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const std::size_t close = s.find('>', i);
      i = close == std::string_view::npos ? s.size() : close + 1;
      continue;
    }
    auto tag = reader.parse(i);
    if (!tag) {
      // The failed '<' is reported alone and scanning resumes at the next byte, so the rest of a
      // broken tag is read as text and may contain tags of its own.
      on_text("<");
      ++i;
      continue;
    }
    i = tag->end;
    if (!tag->closing && drops_content(tag->name)) {
      // Skip to the matching end tag, or to the end.
      const std::size_t close = find_end_tag(s, i, tag->name);
      if (close == std::string_view::npos) {
        // With no end tag, the rest of the input is discarded, so "<script>alert(1)" leaves
        // nothing.
        i = s.size();
      } else {
        const std::size_t gt = s.find('>', close);
        i = gt == std::string_view::npos ? s.size() : gt + 1;
      }
      continue;
    }
    // Closing tags of dropped elements and any tag not allowed vanish here, while the text between
    // them is kept.
    if (is_allowed(tag->name)) on_tag(*tag);
  }
}

}  // namespace

std::string sanitize_rich_text(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::vector<std::string> open;
  std::map<std::string, std::size_t> dropped;  // opening tags left out past the depth cap
  walk(
      html,
      [&](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          const char c = text[i];
          // Well-formed references are copied as written and any other '&' becomes "&amp;". For
          // example, "a & b" gives "a &amp; b", while "&eacute;" stays unchanged.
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
          // A closing tag first cancels one tag dropped by the depth cap, so it cannot close an
          // outer open element of the same name.
          if (auto d = dropped.find(tag.name); d != dropped.end()) {
            if (--d->second == 0) dropped.erase(d);
            return;
          }
          // Closes the innermost open element of that name and everything opened after it.
          // Example: with open [p, strong, em], "</strong>" gives keep 1, writes "</em></strong>"
          // and leaves [p]. A closing tag with no matching open element is ignored.
          auto it = std::find(open.rbegin(), open.rend(), tag.name);
          if (it == open.rend()) return;
          const auto keep = static_cast<std::size_t>(open.rend() - it) - 1;
          while (open.size() > keep) {
            out += "</" + open.back() + ">";
            open.pop_back();
          }
          return;
        }
        // Once 64 elements are open, further non-void tags are counted and left out, but their
        // text still goes out.
        if (!is_void(tag.name) && open.size() >= kRichTextMaxDepth) {
          ++dropped[tag.name];
          return;
        }
        // Only the tag name is written. An "a" without a checked href is written as plain "<a>".
        out += "<" + tag.name;
        if (tag.name == "a" && tag.href) {
          out += " href=\"";
          escape_attr(out, *tag.href);
          out += "\" rel=\"noopener noreferrer\" target=\"_blank\"";
        }
        out += ">";
        if (!is_void(tag.name)) open.push_back(tag.name);
      });
  // Closes everything still open in reverse order, so the output is balanced.
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

// Tags and dropped content add nothing, while a '<' that is not a tag counts as one character.
std::size_t rich_text_length(std::string_view html) {
  std::size_t n = 0;
  walk(
      html,
      [&](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '&') {
            if (const std::size_t len = entity_length(text.substr(i)); len > 0) {
              ++n;
              i += len - 1;
              continue;
            }
          }
          // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per
          // code point; "é" as C3 A9 counts 1. Each well-formed reference above counts once.
          if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) ++n;
        }
      },
      [](const Tag&) {});
  return n;
}

// An empty input is blank.
bool rich_text_is_blank(std::string_view html) {
  bool in_tag = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    // Everything inside a tag, attributes included, is ignored up to the first '>'.
    if (in_tag) {
      if (c == '>') in_tag = false;
      continue;
    }
    if (c == '<') {
      // Matches the exact bytes "<img", case-sensitively.
      if (html.substr(i, 4) == "<img") return false;
      in_tag = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    // A non-breaking space counts as blank in its named, decimal and raw UTF-8 (C2 A0) forms.
    if (html.substr(i, 6) == "&nbsp;") {
      i += 5;
      continue;
    }
    if (html.substr(i, 6) == "&#160;") {
      i += 5;
      continue;
    }
    if (html.substr(i, 2) == "\xC2\xA0") {
      ++i;
      continue;
    }
    // Any other visible byte, other entities included, makes the text non-blank.
    return false;
  }
  return true;
}

}  // namespace kelvane::text
