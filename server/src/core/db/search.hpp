#pragma once
// Text search conditions. The SQL of the full-text index stays here, so that another
// database back end changes this file and not the modules.
#include <string>
#include <string_view>
#include <vector>

#include "core/db/db.hpp"

namespace kelvane::db {

struct Condition {
  std::string sql;  // a boolean expression over the row, with ? placeholders
  std::vector<Value> values;
};

// Rows whose folded search column contains `folded` (already folded, non-empty).
// From three characters the trigram index `index` (over `column`, rowid = id) answers;
// shorter text is compared with LIKE on the column.
Condition contains_folded(std::string_view index, std::string_view column, std::string_view folded);

// "%text%" for LIKE ... ESCAPE '\', with %, _ and \ escaped.
std::string like_contains(std::string_view text);

// CREATE INDEX IF NOT EXISTS `name` ON `table`(`columns`); columns are code, not input.
void ensure_index(Connection& conn, const std::string& name, const std::string& table,
                  const std::string& columns);

// The query plan of `sql` (EXPLAIN QUERY PLAN), one detail line per step.
std::vector<std::string> query_plan(Connection& conn, const std::string& sql,
                                    const std::vector<Value>& values);

}  // namespace kelvane::db
