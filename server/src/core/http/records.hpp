#pragma once
// Company-scoped records: the one id parser, find-or-404, and what other modules'
// declared references say about a row (usage counts, linked lists, detaching).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/table.hpp"
#include "core/http/context.hpp"

namespace kelvane::http {

// A positive decimal id of at most 18 digits; nullopt for anything else.
std::optional<std::int64_t> parse_id(std::string_view text);

// The row `id` of `table` in the caller's company as JSON, or 404 `not_found_code`
// (also for another company's row).
json find_in_company(Context& ctx, const db::Table& table, std::int64_t id,
                     const std::string& not_found_code);

// {"<key>_count": n, …, "total": sum} over the references to `target` declared with
// each usage key; a key no installed module declares counts 0.
json usage_counts(Context& ctx, std::string_view target, std::int64_t id,
                  const std::vector<std::string>& usage_keys);

// Clears the pointers of every declared reference to row `id` of `target` (the
// pointing records keep what they captured; only the link goes).
void detach_references(Context& ctx, std::string_view target, std::int64_t id);

// A page (newest first) of `table`'s rows pointing at row `id` of `target`; an empty
// page when no installed module declares that reference.
json linked_page(Context& ctx, std::string_view target, std::string_view table, std::int64_t id);

}  // namespace kelvane::http
