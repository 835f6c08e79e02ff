// Shared text helpers: the rich-text sanitiser stays linear on hostile input and keeps
// its output; folding and control-character stripping.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/text/fold.hpp"
#include "core/text/rich_text.hpp"

namespace kt = kelvane::text;

namespace {

// Appends whole copies of unit while the result stays within bytes. The string never exceeds bytes
// and may fall short by less than one unit.
std::string repeat(const std::string& unit, std::size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() + unit.size() <= bytes) s += unit;
  return s;
}

// Builds exactly n copies of unit, used where the count of tags matters rather than a byte size.
std::string times(const std::string& unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

}  // namespace

// Each shape is about one mebibyte of repeated, unbalanced or unterminated markup. Both
// sanitize_rich_text and rich_text_length must finish inside the time bound, and no output may
// contain a script tag.
TEST(TextRichText, HostileMegabyteInputsFinish) {
  constexpr std::size_t kMiB = 1024 * 1024;
  struct Shape {
    const char* name;
    std::string input;
  };
  const Shape shapes[] = {
      {"open angle", repeat("<a", kMiB)},
      {"open angle with space", repeat("<a ", kMiB)},
      {"deep nesting", repeat("<b>", kMiB)},
      {"deep nesting closed the wrong way", repeat("<b>", kMiB / 2) + repeat("</i>", kMiB / 2)},
      {"mixed nesting", repeat("<ul><li><em>", kMiB)},
      {"unclosed double quote", repeat("<a href=\"", kMiB)},
      {"unclosed single quote", repeat("<a x='", kMiB)},
      {"alternating quotes", repeat("<a x=\"'<b y='\"", kMiB)},
      {"unquoted values", repeat("<a href=x", kMiB)},
      {"many attributes", "<a " + repeat("href=x ", kMiB - 8) + ">"},
      {"comments", repeat("<!--", kMiB)},
      {"comment closers", "<!--" + repeat("--", kMiB - 8)},
      {"declarations", repeat("<!", kMiB)},
      {"dropped elements", repeat("<script>", kMiB)},
      {"dropped elements closed", repeat("<script></script>", kMiB)},
      {"dropped element with false ends", "<style>" + repeat("</x", kMiB - 16)},
      {"entity flood", repeat("&amp;", kMiB)},
      {"broken entities", repeat("&#x", kMiB)},
      {"long entity names", repeat("&abcdefghijklmnopqrstuvwxyzabcdefgh", kMiB)},
      {"closing tags", repeat("</b", kMiB)},
      {"long tag name", "<" + std::string(kMiB - 1, 'a')},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const auto start = std::chrono::steady_clock::now();
    const auto out = kt::sanitize_rich_text(shape.input);
    (void)kt::rich_text_length(shape.input);
    const auto took = std::chrono::steady_clock::now() - start;
    // Generous for a loaded machine: linear work on 1 MiB takes milliseconds, the old
    // quadratic walk took minutes.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 30000);
    EXPECT_EQ(out.find("<script"), std::string::npos);
  }
  // Input one byte over kRichTextMaxInputBytes is refused with length_error. Every shape above
  // must therefore fit under that limit to reach the timing check.
  EXPECT_THROW(kt::sanitize_rich_text(std::string(kt::kRichTextMaxInputBytes + 1, 'x')),
               std::length_error);
}

// An unterminated tag is escaped as text and parsing resumes after it. A repeated href keeps only
// the first, tag names are lowercased and quotes become double. Links gain rel and target. An
// unclosed script swallows the rest of the input, and open elements are closed at the end.
TEST(TextRichText, OutputOfTrickyMarkup) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<a<a<a", "&lt;a&lt;a&lt;a"},
      {"<p>x<a x='<b>y</b>", "<p>x&lt;a x='<b>y</b></p>"},
      {"<a href=\"https://a.pl\" href=\"javascript:x\">l</a>",
       "<a href=\"https://a.pl\" rel=\"noopener noreferrer\" target=\"_blank\">l</a>"},
      {"<A HREF='mailto:a@b.pl'>m</A>",
       "<a href=\"mailto:a@b.pl\" rel=\"noopener noreferrer\" target=\"_blank\">m</a>"},
      {"<ScRiPt>x</sCrIpT>after", "after"},
      {"<script>never closed <p>gone", ""},
      // Past the depth cap the extra tags go (with their end tags); the text stays.
      {"<b>" + times("<i>", 100) + "t" + times("</i>", 100) + "</b>ok",
       "<b>" + times("<i>", kt::kRichTextMaxDepth - 1) + "t" +
           times("</i>", kt::kRichTextMaxDepth - 1) + "</b>ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(kt::sanitize_rich_text(c.in), c.out) << c.in;
}

// Blank covers empty input, empty paragraphs, line breaks, whitespace and &nbsp;. Any letter, an
// image, or an entity that shows a character is not blank.
TEST(TextRichText, BlankMeansNothingAReaderSees) {
  for (const char* blank : {"", "<p></p><p><br></p>", "<p>&nbsp;</p>", "<p> \xC2\xA0 </p>"})
    EXPECT_TRUE(kt::rich_text_is_blank(blank)) << blank;
  for (const char* text : {"<p>a</p>", "<p><img src=\"x.png\"></p>", "&amp;", "<p>&nbsp;.</p>"})
    EXPECT_FALSE(kt::rich_text_is_blank(text)) << text;
}

// fold_text lowercases and maps Polish letters to plain ASCII. strip_controls removes NUL, other
// control bytes, DEL and tab in place, and returns whether it changed anything. utf8_length counts
// characters rather than bytes.
TEST(TextFold, FoldsPolishAndStripsControls) {
  EXPECT_EQ(kt::fold_text("ŻÓŁTA Łąka"), "zolta laka");
  // é is two bytes in UTF-8 and comes out as two spaces here.
  EXPECT_EQ(kt::fold_text("é"), "  ");  // other letters separate words
  std::string s = std::string("abc") + '\0' + "def\x1f\x7fg\th";
  EXPECT_TRUE(kt::strip_controls(s));
  EXPECT_EQ(s, "abcdefgh");
  std::string clean = "zwykły tekst";
  EXPECT_FALSE(kt::strip_controls(clean));
  EXPECT_EQ(kt::utf8_length("łódź"), 4u);
  // trim removes spaces, tabs and newlines at both ends but keeps inner spaces.
  EXPECT_EQ(kt::trim(" \t x y \n"), "x y");
}
