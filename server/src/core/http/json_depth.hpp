// Nesting depth of JSON text, measured before it is parsed: nlohmann's copies and
// comparisons recurse, so a value nested 100,000 deep would overflow the stack of
// whichever handler touched it.
#pragma once

#include <string_view>

namespace kelvane::http {

// Deepest nesting every request body may have ({"a":[1]} is 2 deep).
inline constexpr int kMaxJsonDepth = 64;

// False when arrays and objects in `text` nest deeper than `max_depth`. One pass,
// no allocation; brackets inside strings do not count. Says nothing else about
// validity: the parser that runs next decides that.
bool json_depth_within(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace kelvane::http
