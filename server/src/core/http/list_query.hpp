// List queries: page, limit, sort_by, sort_dir and comma-joined filters,
// checked against a per-endpoint whitelist. Column names come only from the
// whitelist; every value is bound as a parameter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/db/db.hpp"
#include "core/http/message.hpp"

namespace kelvane::http {

struct ListSpec {
  std::map<std::string, std::string> sort_columns;  // API name -> SQL expression
  std::string default_sort;                         // API name
  std::string default_dir = "asc";
  enum class FilterType { integer, text, boolean };
  struct Filter {
    std::string column;  // SQL expression
    FilterType type = FilterType::text;
    std::vector<std::string> allowed;  // text filters: allowed values; empty = any
  };
  std::map<std::string, Filter> filters;  // query parameter -> filter
  int default_limit = 25;
  int max_limit = 100;
  std::string limit_param = "limit";    // some endpoints say per_page
  std::string search_param = "search";  // empty: the list has no search
  std::size_t max_search_bytes = 1000;
};

struct ListQuery {
  int page = 1;
  int limit = 25;
  std::string order_by;           // "<column> ASC|DESC", from the whitelist
  std::string where;              // " AND (...)" fragments, or empty
  std::vector<db::Value> values;  // for the fragments in `where`, in order
  std::string sort;               // API name of the sort column
  bool ascending = true;
  std::string search;  // control characters removed; may be empty
  std::int64_t offset() const { return static_cast<std::int64_t>(page - 1) * limit; }
};

// Throws ApiError 422 (message "invalid-list-query", errors by parameter) for an
// unknown sort field, a bad direction, a bad page/limit or a bad filter value
// (control characters included). The search loses its control characters here, so
// neither SQL nor the full-text index ever sees a NUL.
ListQuery parse_list_query(const Request& req, const ListSpec& spec);

// {"results", "total_pages", "total_results", "current_page"}.
json paged(json results, std::int64_t total, const ListQuery& q);

// A free-text query parameter: control characters removed, 422 `invalid-filter-value`
// past `max_bytes`. For searches outside list queries (the global search).
std::string search_param(const Request& req, const std::string& name, std::size_t max_bytes);

// "%text%" for LIKE ... ESCAPE '\', with %, _ and \ escaped.
std::string like_pattern(const std::string& text);

}  // namespace kelvane::http
