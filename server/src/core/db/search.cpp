#include "core/db/search.hpp"

#include "core/text/fold.hpp"

namespace kelvane::db {

std::string like_contains(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

Condition contains_folded(std::string_view index, std::string_view column,
                          std::string_view folded) {
  if (text::utf8_length(folded) >= 3) {
    // The folded text as one quoted phrase matches any substring in a trigram index.
    std::string phrase = "\"";
    for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    phrase += "\"";
    // "+id": the rows are walked in the list's sort index and checked against the
    // matches, so the page comes in order without sorting every match.
    const std::string fts(index);
    return {"+id IN (SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?)",
            {Value::of(std::move(phrase))}};
  }
  return {std::string(column) + " LIKE ? ESCAPE '\\'", {Value::of(like_contains(folded))}};
}

void ensure_index(Connection& conn, const std::string& name, const std::string& table,
                  const std::string& columns) {
  conn.exec_script("CREATE INDEX IF NOT EXISTS " + name + " ON " + table + "(" + columns + ")");
}

std::vector<std::string> query_plan(Connection& conn, const std::string& sql,
                                    const std::vector<Value>& values) {
  std::vector<std::string> out;
  auto st = conn.query_values("EXPLAIN QUERY PLAN " + sql, values);
  while (st.step()) out.push_back(st.text(3));
  return out;
}

}  // namespace kelvane::db
