#pragma once
// Allow-list sanitiser for the customer notes (rich text written in the browser editor).
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::customers {

// Keeps basic formatting tags (paragraphs, emphasis, lists, headings, links with
// http/https/mailto/tel targets); drops scripts, styles, comments, event handlers and
// every other attribute; escapes stray markup; closes tags left open.
std::string sanitize_rich_text(std::string_view html);

// Number of characters (code points) of the text a reader sees: markup removed,
// each entity counted as one character.
std::size_t rich_text_length(std::string_view html);

// Code points of UTF-8 text (the input is valid UTF-8: it came through the JSON parser).
std::size_t utf8_length(std::string_view s);

}  // namespace kelvane::customers
