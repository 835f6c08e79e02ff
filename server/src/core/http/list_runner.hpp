#pragma once
// The one list runner of company lists: whitelisted sort and filters (list_query), an
// optional search, an exact count kept per data version and query, one page in the
// sort's index order, answered as `paged`. Each whitelisted sort column gets a
// company-scoped index (company, column with its collation, id), so no sort builds a
// temporary B-tree over the company's rows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/db/search.hpp"
#include "core/db/table.hpp"
#include "core/http/context.hpp"
#include "core/http/list_query.hpp"

namespace kelvane::http {

struct ListDef {
  const db::Table& table;
  // sort_columns: API name → column with its collation ("city COLLATE NOCASE"), or a
  // few terms with the direction on the last one ("deadline IS NULL, deadline"). Every
  // column is of `table` itself, unqualified.
  ListSpec spec;
  // Turns the cleaned, non-empty search text into a row condition. Kept for lists without
  // a company-keyed text index; `text_index` is preferred.
  std::function<db::Condition(const std::string& search)> search = nullptr;
  // The company-keyed text index the search reads (see db::TextIndex); when set, the
  // search text is trimmed and folded, and `search` is not used.
  db::TextIndex text_index = {};
  // Further conditions read from the request (beyond the whitelisted filters), appended
  // to the WHERE clause as " AND …" with their values. May throw ApiError.
  std::function<void(const Request& req, db::Condition& add)> conditions = nullptr;
  // The answered rows of the page's ids (in that order) when they need more than the
  // table's own columns (joins, nested objects). Default: table.row_to_json.
  std::function<json(Context& ctx, const std::vector<std::int64_t>& ids)> rows = nullptr;
};

// The SQL of one list request: the condition after "WHERE", its values, and the order.
struct ListPlan {
  std::string where;
  std::vector<db::Value> values;
  std::string order_by;
  // With a text index search: the matches subquery ("SELECT …" of ids) and its values,
  // and `where` without it (`where` itself holds "+id IN (matches)").
  std::string matches;
  std::vector<db::Value> match_values;
  std::string filter_where;
  std::vector<db::Value> filter_values;
  bool no_match = false;  // the search can match nothing
};
ListPlan plan_list(const ListDef& def, const ListQuery& q, std::int64_t company_id,
                   const Request* req = nullptr);

// The statements run_list runs for `plan`: the count, and the page (its LIMIT and
// OFFSET values not included) for a list of `total` rows. Up to a thousand search
// matches are read by id and sorted; more walk the sort's index and stop at the page.
struct ListSql {
  std::string count;
  std::vector<db::Value> count_values;
  std::string page;
  std::vector<db::Value> page_values;
};
ListSql list_sql(const ListDef& def, const ListPlan& plan, std::int64_t total);

// Answers the page of the request's list query in the caller's company. The answer is
// kept per connection, by company and exact query, until the database changes.
Response run_list(Context& ctx, const ListDef& def);

// Creates the company-scoped index of every whitelisted sort column (at install), and
// records the list for the query plan check.
void ensure_sort_indexes(db::Connection& conn, const ListDef& def);

// Every list whose indexes were ensured in this process.
const std::vector<const ListDef*>& registered_lists();

// The index statement(s) of one sort column: "(company_id, <terms>, id)"; a column of
// several terms also gets the descending form, so both directions walk an index.
std::vector<std::string> sort_index_columns(const std::string& key, const std::string& column);

}  // namespace kelvane::http
