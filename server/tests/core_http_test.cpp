// Router precedence, list-query whitelists and multipart parsing.
#include <gtest/gtest.h>

#include "core/files/multipart.hpp"
#include "core/http/list_query.hpp"
#include "core/http/router.hpp"

using namespace kelvane;
using namespace kelvane::http;

namespace {

Handler named(std::string name) {
  // The handler answers its name, but route_name reads the declared path instead.
  return [name](Context&) { return Response::json(name); };
}

std::string route_name(const Router& r, std::string_view method, std::string_view path) {
  auto m = r.match(method, path);
  // path_known means some route has this path under another method, giving "405". An unknown path
  // gives "404".
  if (!m.route) return m.path_known ? "405" : "404";
  // Handlers are tagged by the path they were declared with.
  return m.route->path;
}

}  // namespace

TEST(Router, LiteralSegmentsWinOverParametersWhateverTheOrder) {
  // Routes are declared in mixed order to show that precedence does not follow declaration order.
  Router r;
  r.get("orders/{id}", guard::open(), named("detail"));
  r.get("orders/{id}/items", guard::open(), named("items"));
  r.get("orders/statistics", guard::open(), named("statistics"));
  r.get("orders/statistics/summary", guard::open(), named("summary"));
  r.post("orders", guard::open(), named("create"));

  EXPECT_EQ(route_name(r, "GET", "orders/statistics"), "orders/statistics");
  EXPECT_EQ(route_name(r, "GET", "orders/42"), "orders/{id}");
  // Backtracks into the parameter branch when the literal branch has no such tail.
  EXPECT_EQ(route_name(r, "GET", "orders/statistics/items"), "orders/{id}/items");
  EXPECT_EQ(route_name(r, "GET", "orders/7/items"), "orders/{id}/items");
  // Neither branch has an "unknown" tail, so the path is unknown.
  EXPECT_EQ(route_name(r, "GET", "orders/7/unknown"), "404");
  // orders/{id} exists only for GET, so DELETE is 405, not 404.
  EXPECT_EQ(route_name(r, "DELETE", "orders/7"), "405");
  EXPECT_EQ(route_name(r, "POST", "orders"), "orders");
  // Parameters are keyed by the name in the declared path.
  EXPECT_EQ(r.match("GET", "orders/abc/items").params.at("id"), "abc");
}

TEST(Router, RefusesTheSameRouteTwiceAndClashingParameterNames) {
  Router r;
  r.get("roles/{id}", guard::open(), named("a"));
  EXPECT_THROW(r.get("roles/{id}", guard::open(), named("b")), std::logic_error);
  // Naming a segment {roleId} where roles/{id} already names the same position is refused.
  EXPECT_THROW(r.get("roles/{roleId}/users", guard::open(), named("c")), std::logic_error);
}

namespace {

Request request_with(std::map<std::string, std::string> query) {
  Request r;
  r.method = "GET";
  r.query = std::move(query);
  return r;
}

ListSpec spec() {
  ListSpec s;
  // Sort names map to SQL expressions; only these keys may appear in order_by.
  s.sort_columns = {{"name", "c.name"}, {"created_at", "c.created_at"}};
  s.default_sort = "name";
  // status accepts only the two listed values, ids accepts integers, and tag accepts any text.
  s.filters = {{"status", {"c.status", ListSpec::FilterType::text, {"active", "archived"}}},
               {"ids", {"c.id", ListSpec::FilterType::integer, {}}},
               {"tag", {"c.tag", ListSpec::FilterType::text, {}}}};
  s.max_limit = 50;
  return s;
}

std::string first_error_field(const ApiError& e) {
  // The field name under which the first error was filed.
  return e.errors().begin().key();
}

}  // namespace

TEST(ListQuery, BuildsOrderAndFiltersOnlyFromTheWhitelist) {
  auto q = parse_list_query(request_with({{"page", "3"},
                                          {"limit", "500"},
                                          {"sort_by", "created_at"},
                                          {"sort_dir", "DESC"},
                                          {"status", "active,archived"},
                                          {"ids", "1,2"},
                                          {"tag", "x'); DROP TABLE users;--"}}),
                            spec());
  EXPECT_EQ(q.page, 3);
  EXPECT_EQ(q.limit, 50);  // capped
  // Offset is (page − 1) × capped limit: (3 − 1) × 50 = 100.
  EXPECT_EQ(q.offset(), 100);
  // "DESC" is accepted in upper case.
  EXPECT_EQ(q.order_by, "c.created_at DESC");
  // Values travel as parameters; the SQL text holds only whitelisted columns and placeholders.
  // A filter over a few allowed values is kept off its index ("+"): the sort's index walks.
  EXPECT_EQ(q.where, " AND c.id IN (?, ?) AND +c.status IN (?, ?) AND c.tag IN (?)");
  EXPECT_EQ(q.where.find("DROP"), std::string::npos);
  // Five values: two ids, two statuses and one tag.
  ASSERT_EQ(q.values.size(), 5u);
  EXPECT_EQ(q.values.back().s, "x'); DROP TABLE users;--");
}

TEST(ListQuery, RejectsWhatIsNotWhitelisted) {
  struct Case {
    std::map<std::string, std::string> query;
    std::string field;
  } cases[] = {
      {{{"sort_by", "name; DROP TABLE users"}}, "sort_by"},
      {{{"sort_by", "password_hash"}}, "sort_by"},
      {{{"sort_dir", "asc, (SELECT 1)"}}, "sort_dir"},
      {{{"page", "0"}}, "page"},
      {{{"page", "-1"}}, "page"},
      {{{"limit", "abc"}}, "limit"},
      {{{"status", "deleted"}}, "status"},
      {{{"ids", "1,2 OR 1=1"}}, "ids"},
  };
  for (const auto& c : cases) {
    try {
      parse_list_query(request_with(c.query), spec());
      // Reached only when parse_list_query accepted a query it should refuse.
      ADD_FAILURE() << "accepted " << c.query.begin()->first << "=" << c.query.begin()->second;
    } catch (const ApiError& e) {
      // Every refusal is a 422 whose first error names the offending parameter.
      EXPECT_EQ(e.status(), 422);
      EXPECT_EQ(first_error_field(e), c.field);
    }
  }
}

TEST(ListQuery, EmptyPageIsTheExactEmptyValue) {
  auto q = parse_list_query(request_with({}), spec());
  // With no query, page 1 is assumed and zero results give zero pages, not one.
  EXPECT_EQ(paged(json::array(), 0, q),
            json::parse(R"({"results":[],"total_pages":0,"total_results":0,"current_page":1})"));
  // ceil(51 / 25) = 3.
  EXPECT_EQ(paged(json::array(), 51, q)["total_pages"], 3);  // 25 per page
}

TEST(ListQuery, LikePatternEscapesWildcards) {
  // %, _ and the backslash get a backslash each, and the result is wrapped in % for a
  // contains-match.
  EXPECT_EQ(like_pattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
}

TEST(Multipart, ReadsFieldsAndFile) {
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; "
      "name=\"uuid\"\r\n\r\n1b4e28ba-2fa1-11d2-883f-0016d3cca427\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--not-the-end\r\n"
      "--XyZ--\r\n";
  auto parts = files::parse_multipart("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "uuid");
  // Backslash-escaped quotes in the filename are unescaped.
  EXPECT_EQ((*parts)[1].filename.value(), "a \"b\".png");
  // "--not-the-end" is not the boundary, so it stays in the data. The CRLF before the next
  // boundary does not.
  EXPECT_EQ((*parts)[1].data, "\x89PNG\r\n--not-the-end");
  EXPECT_FALSE(files::parse_multipart("application/json", body));
  // A body cut off before its closing boundary is refused as a whole.
  EXPECT_FALSE(files::parse_multipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nbroken"));
}
