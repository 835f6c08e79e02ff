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

namespace kelvane::db {

// A text index keyed by company. Its row ids are (company_id << 40) | id, so a search
// reads only the caller's company's stretch of the index (a row id range), never the
// other companies' postings. Two full-text tables stay in step with `table.column` by
// triggers: `name` (trigrams: any substring of three or more characters) and
// `name`_words (words with one- and two-letter prefix indexes: the short searches).
struct TextIndex {
  std::string name;              // full-text table name
  std::string table;             // the indexed table (an INTEGER PRIMARY KEY and company_id)
  std::string column;            // its folded search text column
  std::string id_column = "id";  // its INTEGER PRIMARY KEY
};

inline constexpr int kCompanyKeyShift = 40;
std::int64_t company_key_base(std::int64_t company_id);

// CREATE statements of both full-text tables and their triggers, and the statement that
// fills them from the existing rows. For a module's migration.
std::string text_index_schema(const TextIndex& index);

// The ids of `company_id`'s rows whose search text contains `folded` (folded, non-empty):
// "SELECT … " with its values, read from the index only. Three characters or more match
// any substring; one or two letters or digits match the start of a word. Empty `sql`
// when the index cannot answer (one or two other characters); use contains_folded then.
Condition company_matches(const TextIndex& index, std::int64_t company_id, std::string_view folded);

}  // namespace kelvane::db
