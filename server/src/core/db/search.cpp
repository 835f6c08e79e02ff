/*
 * Builds SQL conditions for text search: escaped LIKE patterns, quoted FTS5 phrases for trigram
 * matching, and per-company full-text indexes whose row ids carry the company in their upper bits.
 * text_index_schema() writes the tables and triggers for a migration. company_matches() turns a
 * folded search string into a query over one company's row id range, or returns an empty condition
 * when neither index can answer.
 */
#include "core/db/search.hpp"

#include "core/text/fold.hpp"

namespace kelvane::db {

std::string like_contains(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    // Escapes the LIKE wildcards and the escape character itself, so 5%_a becomes %5\%\_a% and
    // matches only that literal text.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

Condition contains_folded(std::string_view index, std::string_view column,
                          std::string_view folded) {
  // The trigram tokenizer cannot match fewer than three characters, so shorter text falls back to
  // LIKE on the column.
  if (text::utf8_length(folded) >= 3) {
    // The folded text as one quoted phrase matches any substring in a trigram index.
    std::string phrase = "\"";
    // Double quotes are doubled inside the FTS5 string, so ab"c becomes "ab""c" and is matched as
    // literal text, not query syntax.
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
  // Names are spliced into the text because DDL takes no parameters.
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

namespace kelvane::db {
namespace {

std::string quoted_phrase(std::string_view folded) {
  std::string phrase = "\"";
  for (char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  phrase += "\"";
  return phrase;
}

bool word_characters(std::string_view s) {
  for (unsigned char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80)) return false;
  return true;
}

}  // namespace

std::int64_t company_key_base(std::int64_t company_id) {
  // Company 3 gives 3298534883328 (3 × 2^40), so its row 17 is stored under 3298534883345.
  return company_id << kCompanyKeyShift;
}

std::string text_index_schema(const TextIndex& ix) {
  const std::string key = "((new.company_id << 40) | new." + ix.id_column + ")";
  const std::string old_key = "((old.company_id << 40) | old." + ix.id_column + ")";
  std::string sql;
  // Both tables are contentless (content = ''), so an entry can only be removed by the 'delete'
  // command given its old rowid and text. The update trigger fires only when the text or company
  // changes, and it replaces the old entry with the new one.
  for (const auto& [fts, tokenize] :
       {std::pair<std::string, std::string>{ix.name, "tokenize = 'trigram'"},
        {ix.name + "_words", "tokenize = 'unicode61', prefix = '1 2'"}}) {
    sql += "CREATE VIRTUAL TABLE " + fts + " USING fts5(" + ix.column + ", content = '', " +
           tokenize + ");\n";
    const std::string add = "INSERT INTO " + fts + "(rowid, " + ix.column + ") VALUES (" + key +
                            ", new." + ix.column + ");";
    const std::string drop = "INSERT INTO " + fts + "(" + fts + ", rowid, " + ix.column +
                             ") VALUES ('delete', " + old_key + ", old." + ix.column + ");";
    sql += "CREATE TRIGGER " + fts + "_insert AFTER INSERT ON " + ix.table + " BEGIN " + add +
           " END;\n";
    sql += "CREATE TRIGGER " + fts + "_delete AFTER DELETE ON " + ix.table + " BEGIN " + drop +
           " END;\n";
    sql += "CREATE TRIGGER " + fts + "_update AFTER UPDATE OF " + ix.column + ", company_id ON " +
           ix.table + " BEGIN " + drop + " " + add + " END;\n";
    // Fills the new tables from rows that already exist when the migration runs.
    sql += "INSERT INTO " + fts + "(rowid, " + ix.column + ") SELECT (company_id << 40) | " +
           ix.id_column + ", " + ix.column + " FROM " + ix.table + ";\n";
  }
  return sql;
}

Condition company_matches(const TextIndex& ix, std::int64_t company_id, std::string_view folded) {
  const auto base = company_key_base(company_id);
  // The key just below the next company's base, so BETWEEN base and last keeps other companies'
  // entries out.
  const auto last = company_key_base(company_id + 1) - 1;
  std::string fts, query;
  if (text::utf8_length(folded) >= 3) {
    fts = ix.name;
    query = quoted_phrase(folded);
  } else if (word_characters(folded)) {
    fts = ix.name + "_words";
    // The trailing * makes the quoted phrase a prefix query, answered by the one- and
    // two-character prefix indexes.
    query = quoted_phrase(folded) + "*";
  } else {
    return {};
  }
  // Subtracting the base turns the packed rowid back into the table's id. Values bind in
  // placeholder order, so the base appears twice.
  return {"SELECT rowid - ? FROM " + fts + " WHERE " + fts + " MATCH ? AND rowid BETWEEN ? AND ?",
          {Value::of(base), Value::of(std::move(query)), Value::of(base), Value::of(last)}};
}

}  // namespace kelvane::db
