#pragma once
// Allow-list sanitiser for rich text written in the browser editor (customer notes,
// and later contracts, messages and boards). Runs in time linear in its input.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::text {

// Callers bound what they accept well below this; larger input is refused with
// std::length_error before any work.
constexpr std::size_t kRichTextMaxInputBytes = 1024 * 1024;

// Keeps basic formatting tags (paragraphs, emphasis, lists, headings, links with
// http/https/mailto/tel targets); drops scripts, styles, comments, event handlers and
// every other attribute; escapes stray markup; closes tags left open. Nesting deeper
// than kRichTextMaxDepth keeps the text but drops the extra tags.
constexpr std::size_t kRichTextMaxDepth = 64;
std::string sanitize_rich_text(std::string_view html);

// Number of characters (code points) of the text a reader sees: markup removed,
// each entity counted as one character.
std::size_t rich_text_length(std::string_view html);

// True when a reader sees nothing but white space: no characters other than blanks
// and non-breaking spaces, and no image.
bool rich_text_is_blank(std::string_view html);

}  // namespace kelvane::text
