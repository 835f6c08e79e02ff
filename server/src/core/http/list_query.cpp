/*
 * Turns a request's list parameters into a checked ListQuery: page and limit, a whitelisted sort
 * column and direction, an optional search, and filter clauses with bound values. Every problem is
 * collected in FieldErrors and thrown together at the end, so a caller sees all bad parameters at
 * once. paged wraps a page of results with its page counts, while search_param and like_pattern
 * prepare free text for other searches.
 */
#include "core/http/list_query.hpp"

#include <algorithm>

#include "core/text/fold.hpp"

namespace kelvane::http {

namespace {

// At most nine digits, so stoi cannot overflow an int; signs and other characters are rejected.
bool parse_positive(const std::string& s, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoi(s);
  return out > 0;
}

// An optional minus and at most 18 digits, which always fit in an int64 for stoll.
bool is_integer(const std::string& s) {
  std::string_view v(s);
  if (!v.empty() && v.front() == '-') v.remove_prefix(1);
  return !v.empty() && v.size() <= 18 &&
         v.find_first_not_of("0123456789") == std::string_view::npos;
}

// Empty parts are dropped: "a,,b," gives [a, b].
std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto comma = s.find(',', start);
    std::string part =
        s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

ListQuery parse_list_query(const Request& req, const ListSpec& spec) {
  FieldErrors errors;
  ListQuery q;
  q.limit = spec.default_limit;

  if (req.has_query("page") && !parse_positive(req.query_param("page"), q.page)) {
    errors.add("page", "invalid-page");
  }
  // Uses the endpoint's own name (such as per_page) when it was sent, otherwise falls back to
  // limit.
  const std::string& limit_param =
      req.has_query(spec.limit_param) ? spec.limit_param : std::string("limit");
  if (req.has_query(limit_param)) {
    if (!parse_positive(req.query_param(limit_param), q.limit)) {
      errors.add(limit_param, "invalid-limit");
    } else {
      // A valid limit above the maximum is clamped, not rejected: limit=500 with max_limit 100
      // gives 100.
      q.limit = std::min(q.limit, spec.max_limit);
    }
  }
  // Deep pages would overflow OFFSET arithmetic; nobody pages that far.
  if (q.page > 1000000) errors.add("page", "invalid-page");

  std::string sort = spec.default_sort;
  if (req.has_query("sort_by") && !req.query_param("sort_by").empty())
    sort = req.query_param("sort_by");
  std::string dir = spec.default_dir;
  if (req.has_query("sort_dir") && !req.query_param("sort_dir").empty())
    dir = req.query_param("sort_dir");
  // The direction is case-insensitive, so DESC equals desc; the sort name itself is matched
  // exactly.
  std::transform(dir.begin(), dir.end(), dir.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // Only the whitelisted SQL expression reaches order_by; the API name never does.
  auto col = spec.sort_columns.find(sort);
  if (col == spec.sort_columns.end()) {
    errors.add("sort_by", "invalid-sort-field");
  } else if (dir != "asc" && dir != "desc") {
    errors.add("sort_dir", "invalid-sort-direction");
  } else {
    q.sort = sort;
    q.ascending = dir == "asc";
    q.order_by = col->second + (dir == "asc" ? " ASC" : " DESC");
  }
  if (!spec.search_param.empty() && req.has_query(spec.search_param)) {
    q.search = req.query_param(spec.search_param);
    text::strip_controls(q.search);
    // The length limit is checked after control characters are removed.
    if (q.search.size() > spec.max_search_bytes)
      errors.add(spec.search_param, "invalid-filter-value");
  }

  for (const auto& [name, filter] : spec.filters) {
    if (!req.has_query(name)) continue;
    auto values = split_commas(req.query_param(name));
    // A parameter holding nothing or only commas is ignored, as if it were absent.
    if (values.empty()) continue;
    if (values.size() > 100) {
      errors.add(name, "too-many-filter-values");
      continue;
    }
    std::string placeholders;
    bool bad = false;
    std::vector<db::Value> bound;
    for (const auto& v : values) {
      // A value that strip_controls alters marks the filter bad; the value itself is not changed.
      if (std::string copy = v; text::strip_controls(copy)) bad = true;
      switch (filter.type) {
        case ListSpec::FilterType::integer:
          if (!is_integer(v))
            bad = true;
          else
            bound.push_back(db::Value::of(static_cast<std::int64_t>(std::stoll(v))));
          break;
        case ListSpec::FilterType::boolean:
          if (v == "true" || v == "1")
            bound.push_back(db::Value::of(std::int64_t{1}));
          else if (v == "false" || v == "0")
            bound.push_back(db::Value::of(std::int64_t{0}));
          else
            bad = true;
          break;
        case ListSpec::FilterType::text:
          if (!filter.allowed.empty() &&
              std::find(filter.allowed.begin(), filter.allowed.end(), v) == filter.allowed.end()) {
            bad = true;
          } else {
            bound.push_back(db::Value::of(v));
          }
          break;
      }
      // One placeholder per value, so a,b yields IN (?, ?) with its values bound in the same
      // order.
      placeholders += placeholders.empty() ? "?" : ", ?";
    }
    // Any bad value drops the whole filter's clause and values.
    if (bad) {
      errors.add(name, "invalid-filter-value");
      continue;
    }
    // A filter over a few values ("+": no index of its own) leaves the sort's index to
    // walk the rows in order; an id filter may still look its rows up by key.
    const bool few_values = filter.type == ListSpec::FilterType::boolean || !filter.allowed.empty();
    q.where += std::string(" AND ") + (few_values ? "+" : "") + filter.column + " IN (" +
               placeholders + ")";
    for (auto& b : bound) q.values.push_back(std::move(b));
  }
  errors.throw_if_any();
  return q;
}

json paged(json results, std::int64_t total, const ListQuery& q) {
  // Ceiling division: 51 results at limit 25 give 3 pages; an empty list gives 0.
  std::int64_t pages = q.limit > 0 ? (total + q.limit - 1) / q.limit : 0;
  // A results value that is not an array is answered as an empty array.
  return {{"results", results.is_array() ? std::move(results) : json::array()},
          {"total_pages", pages},
          {"total_results", total},
          {"current_page", q.page}};
}

std::string search_param(const Request& req, const std::string& name, std::size_t max_bytes) {
  std::string s = req.query_param(name);
  text::strip_controls(s);
  // Unlike parse_list_query, this throws at once for this one parameter.
  if (s.size() > max_bytes) throw ApiError::field(name, "invalid-filter-value");
  return s;
}

std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    // Example: 50% becomes %50\%% so the percent sign matches literally.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

}  // namespace kelvane::http
