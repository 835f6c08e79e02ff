#pragma once
// Plain-text helpers shared by every module: search folding and character counts.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::text {

// Lower-case ASCII folding of Latin text with Polish letters (ł → l, Ż → z, …); any other
// non-ASCII byte becomes a space. Stored search columns hold this form.
std::string fold_text(std::string_view utf8);

// Code points of UTF-8 text (the input is valid UTF-8: it came through the JSON parser).
std::size_t utf8_length(std::string_view s);

// Without leading and trailing ASCII white space (space, tab, CR, LF, FF, VT).
std::string trim(std::string_view s);

// Without ASCII control characters (U+0000–U+001F, U+007F); true when any was removed.
bool strip_controls(std::string& s);

}  // namespace kelvane::text
