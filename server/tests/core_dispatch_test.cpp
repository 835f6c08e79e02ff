// The request pipeline in process: company scope, permission codes, and the
// global search showing only the categories the caller may read.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/demo.hpp"
#include "core/http/dispatch.hpp"

using namespace kelvane;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane-dispatch-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Settings s;
    s.db_path = (dir_ / "db.sqlite").string();
    app_ = std::make_unique<App>(s);
    install_modules(*app_);
    ASSERT_TRUE(seed_demo(*app_, "Secret123"));
    auto& db = app_->db.conn();
    // The worker (user 3) gets a role that may search but not read customers.
    db.exec(
        "INSERT INTO roles (company_id, name, permissions, created_at, updated_at)"
        " VALUES (1, 'Searcher', '{\"global_search\":[\"view\"]}', 0, 0)");
    // last_insert_id must be read right after the roles insert, before any other insert changes
    // it.
    db.exec("UPDATE memberships SET role_id = ? WHERE user_id = 3 AND company_id = 1",
            db.last_insert_id());
    owner_ = auth::create_session(db, 1, "", "", db::now()).token;
    worker_ = auth::create_session(db, 3, "", "", db::now()).token;

    // Builds a search category that reports a total of 1 and one item whose name echoes the
    // pattern it was given. The test can then see exactly what text reached a category.
    auto category = [](const std::string& key, auth::PermissionPair need) {
      SearchCategory c;
      c.key = key;
      c.label = key;
      c.permission = std::move(need);
      c.run = [key](http::Context&, const std::string& like, int, std::int64_t& total) {
        total = 1;
        return json::array({{{"id", 1}, {"name", key + " " + like}}});
      };
      return c;
    };
    app_->search_categories.push_back(category("customers_like", {"customers", "view"}));
    // An empty permission pair means any caller allowed to search sees this category.
    app_->search_categories.push_back(category("open_to_all", {}));
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Splits path from query at the first '?', sends the bearer token, and sets x-company-id only
  // when given. An empty company therefore tests a missing header.
  http::Response get(const std::string& target, const std::string& token,
                     const std::string& company) {
    http::Request r;
    r.method = "GET";
    r.target = target;
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = http::parse_query_string(target.substr(q + 1));
    r.headers["authorization"] = "Bearer " + token;
    if (!company.empty()) r.headers["x-company-id"] = company;
    return http::dispatch(*app_, r);
  }

  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
  std::string owner_, worker_;
};

TEST_F(DispatchTest, SearchShowsOnlyPermittedCategories) {
  // "ab%25" decodes to "ab%". total_count 2 is the sum of both categories' totals.
  auto owner = json::parse(get("/api/companies/search?q=ab%25&limit=5", owner_, "1").body);
  EXPECT_EQ(owner["total_count"], 2);
  EXPECT_TRUE(owner["categories"].contains("customers_like"));
  // The text reaches the category only as an escaped LIKE pattern.
  EXPECT_EQ(owner["categories"]["open_to_all"]["items"][0]["name"], "open_to_all %ab\\%%");

  // The worker lacks customers view, so only open_to_all answers and the total is 1.
  auto worker = json::parse(get("/api/companies/search?q=ab", worker_, "1").body);
  EXPECT_EQ(worker["total_count"], 1);
  EXPECT_FALSE(worker["categories"].contains("customers_like"));

  // A one-character query searches nothing: total 0.
  auto short_query = json::parse(get("/api/companies/search?q=a", owner_, "1").body);
  EXPECT_EQ(short_query["total_count"], 0);
}

TEST_F(DispatchTest, ScopeAndPermissionAnswers) {
  struct Case {
    std::string target, token, company;
    int status;
    std::string message;
  } cases[] = {
      {"/api/companies/my-permissions", "", "1", 401, "unauthenticated"},
      {"/api/companies/my-permissions", worker_, "", 403, "company-not-selected"},
      {"/api/companies/my-permissions", worker_, "2", 403, "no-company-access"},
      {"/api/companies/my-permissions", worker_, "abc", 403, "company-not-selected"},
      {"/api/companies/roles", worker_, "1", 403, "no-module-permission"},
      {"/api/companies/roles", owner_, "2", 200, ""},
      {"/api/companies/roles/999", owner_, "1", 404, "role-not-found"},
      {"/api/companies/roles/1x", owner_, "1", 404, "role-not-found"},
  };
  for (const auto& c : cases) {
    auto res = get(c.target, c.token, c.company);
    EXPECT_EQ(res.status, c.status) << c.target << " company " << c.company;
    if (!c.message.empty()) {
      EXPECT_EQ(json::parse(res.body)["message"], c.message) << c.target;
    }
  }
}
