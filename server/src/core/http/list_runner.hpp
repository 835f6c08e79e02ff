#pragma once
// The one list runner of company lists: whitelisted sort and filters (list_query), an
// optional search hook, an exact count kept per data version and query, one page in
// the sort's index order, answered as `paged`. Each whitelisted sort column gets a
// company-scoped index (company, column with its collation, id), so no sort builds a
// temporary B-tree over the company's rows.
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
  ListSpec spec;  // sort_columns: API name → column with its collation ("city COLLATE NOCASE")
  // Turns the cleaned, non-empty search text into a row condition.
  std::function<db::Condition(const std::string& search)> search = nullptr;
};

// The SQL of one list request: the condition after "WHERE", its values, and the order.
struct ListPlan {
  std::string where;
  std::vector<db::Value> values;
  std::string order_by;
};
ListPlan plan_list(const ListDef& def, const ListQuery& q, std::int64_t company_id);

// Answers the page of the request's list query in the caller's company. The answer is
// kept per connection, by company and exact query, until the database changes.
Response run_list(Context& ctx, const ListDef& def);

// Creates the company-scoped index of every whitelisted sort column (at install).
void ensure_sort_indexes(db::Connection& conn, const ListDef& def);

}  // namespace kelvane::http
