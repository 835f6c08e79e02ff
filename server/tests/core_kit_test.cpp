// The module kit in process: declared references (usage, delete check, linked lists),
// live events only after success, the field reader's codes, and the list runner's
// query plans (every whitelisted sort walks an index, with and without search).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/db/search.hpp"
#include "core/demo.hpp"
#include "core/http/dispatch.hpp"
#include "core/http/field_reader.hpp"
#include "core/live/hub.hpp"
#include "core/text/fold.hpp"
#include "modules/customers/customers.hpp"

using namespace kelvane;

namespace {

struct FakeConnection : live::Connection {
  std::vector<live::Frame> frames;
  void send(live::Frame frame) override { frames.push_back(std::move(frame)); }
  void close(live::ErrorCode, std::string_view) override {}
};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("kelvane-kit-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Settings s;
    s.db_path = (dir_ / "db.sqlite").string();
    app_ = std::make_unique<App>(s);
    install_modules(*app_);
    ASSERT_TRUE(seed_demo(*app_, "Secret123"));
    owner_ = auth::create_session(app_->db.conn(), 1, "", "", db::now()).token;
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  http::Response send(const std::string& method, const std::string& target) {
    http::Request r;
    r.method = method;
    r.target = target;
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = http::parse_query_string(target.substr(q + 1));
    r.headers["authorization"] = "Bearer " + owner_;
    r.headers["x-company-id"] = "1";
    return http::dispatch(*app_, r);
  }
  json get_json(const std::string& target) { return json::parse(send("GET", target).body); }

  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
  std::string owner_;
};

}  // namespace

TEST_F(KitTest, DeclaredReferencesAnswerUsageDeleteCheckAndLinkedLists) {
  auto& db = app_->db.conn();
  // A customer of its own, so the demo's orders do not count.
  db.exec_script(
      "INSERT INTO customers (id, company_id, name, is_company, created_at, updated_at)"
      " VALUES (9001, 1, 'Kit', 1, 0, 0);"
      "CREATE TABLE contracts (id INTEGER PRIMARY KEY, company_id INTEGER, customer_id INTEGER,"
      " number TEXT, secret TEXT);"
      "INSERT INTO contracts (company_id, customer_id, number, secret) VALUES (1, 9001, 'Q/1', "
      "'x');"
      "INSERT INTO contracts (company_id, customer_id, number, secret) VALUES (2, 9001, 'Q/2', "
      "'x');");
  // Undeclared tables are not counted: nothing is discovered by reflection.
  EXPECT_EQ(get_json("/api/companies/customers/9001/usage")["total"], 0);

  // Counted under the "quotes" usage key, beside the quotes module's own declaration.
  static const db::Table contracts{"contracts", {{"number"}}};
  app_->references.push_back({"customers", "contracts", "customer_id", "quotes", &contracts});
  // orders_count comes from the orders module's own declaration.
  EXPECT_EQ(get_json("/api/companies/customers/9001/usage"),
            json({{"quotes_count", 1}, {"orders_count", 0}, {"total", 1}}));

  // The linked list answers the declared columns of the company's rows only.
  auto linked = get_json("/api/companies/customers/9001/contracts");
  EXPECT_EQ(linked["total_results"], 1);
  EXPECT_EQ(linked["results"][0], json({{"id", 1}, {"number", "Q/1"}}));
  EXPECT_EQ(get_json("/api/companies/customers/9001/quotes")["total_results"], 0);

  auto refused = send("DELETE", "/api/companies/customers/9001/delete");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(json::parse(refused.body)["message"], "customer-has-related-records");
  EXPECT_EQ(send("DELETE", "/api/companies/customers/9001/delete?force=1").status, 204);
  auto st = db.query(
      "SELECT COUNT(*) FROM contracts WHERE customer_id IS NULL AND company_id = 1"
      " UNION ALL SELECT COUNT(*) FROM contracts WHERE customer_id = 9001");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 1);  // detached
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), 1);  // the other company's quote is not touched
}

TEST_F(KitTest, LiveEventsGoOutOnlyAfterSuccess) {
  live::Hub hub{live::HubSettings{"kelvane", "test-secret"}};
  app_->hub = &hub;
  auto c = std::make_shared<FakeConnection>();
  const auto socket_id = hub.attach(c);
  const auto channel = live::channels::company_production(1);
  hub.handle_message(
      c, json{{"event", "pusher:subscribe"},
              {"data", {{"channel", channel}, {"auth", hub.authorize(socket_id, channel, {1, 1})}}}}
             .dump());
  const auto frames_before = c->frames.size();

  http::Router router;
  router.post("a/fails", http::guard::open(), [&](http::Context& ctx) -> http::Response {
    ctx.publish(channel, ".production.updated", {{"n", 1}});
    throw http::ApiError(422, "rolled-back");
  });
  router.post("a/refuses", http::guard::open(), [&](http::Context& ctx) {
    ctx.publish(channel, ".production.updated", {{"n", 2}});
    return http::Response::json({{"message", "conflict"}}, 409);
  });
  router.post("a/works", http::guard::open(), [&](http::Context& ctx) {
    ctx.publish(channel, ".production.updated", {{"n", 3}});
    return http::Response::empty(204);
  });
  http::Request req;
  auto run = [&](const char* path) {
    http::Context ctx{req, *app_, {}, std::nullopt, std::nullopt};
    return router.match("POST", path).route->handler(ctx);
  };
  EXPECT_THROW(run("a/fails"), http::ApiError);
  EXPECT_EQ(run("a/refuses").status, 409);
  EXPECT_EQ(c->frames.size(), frames_before);
  EXPECT_EQ(run("a/works").status, 204);
  ASSERT_EQ(c->frames.size(), frames_before + 1);
  EXPECT_NE(c->frames.back()->find("\\\"n\\\":3"), std::string::npos) << *c->frames.back();
  app_->hub = nullptr;
}

TEST_F(KitTest, FieldReaderCodes) {
  struct Case {
    json body;
    const char* field;
    const char* code;  // nullptr: no error
  };
  const Case cases[] = {
      {{{"title", 5}}, "title", "thing-title-must-be-a-string"},
      {{{"title", "abcdef"}}, "title", "thing-title-exceeds-maximum-length"},
      {{{"title", "  "}}, "title", nullptr},
      {{{"contact_email", "a@b"}},
       "contact_email",
       "thing-contact-email-must-be-a-valid-email-address"},
      {{{"is_active", "yes"}}, "is_active", "thing-is-active-must-be-boolean"},
      {{{"customer_id", -1}}, "customer_id", "thing-customer-id-must-be-an-id"},
      {{{"customer_id", "abc"}}, "customer_id", "thing-customer-id-must-be-an-id"},
      // Customer 13 belongs to the second company.
      {{{"customer_id", 13}}, "customer_id", "thing-customer-id-not-found"},
      {{{"customer_id", "1"}}, "customer_id", nullptr},
      {{{"notes", "<script>x</script>"}}, "notes", nullptr},
  };
  http::Request req;
  http::Context ctx{req, *app_, {}, std::nullopt, auth::CompanyAccess{}};
  ctx.company->company_id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    http::FieldReader r(c.body, "thing");
    EXPECT_FALSE(r.text("title", 5));
    r.email("contact_email", 255);
    r.flag("is_active");
    r.reference("customer_id", ctx, customers::customers_table());
    EXPECT_FALSE(r.rich_text("notes", 100, 1000));  // nothing left to keep
    try {
      r.throw_if_any();
      EXPECT_EQ(c.code, nullptr);
      EXPECT_EQ(r.got("customer_id"), c.body.contains("customer_id"));
    } catch (const http::ApiError& e) {
      ASSERT_NE(c.code, nullptr) << e.errors().dump();
      EXPECT_EQ(e.errors()[c.field][0], c.code) << e.errors().dump();
    }
  }
}

TEST(FieldReader, RequiredOneOf) {
  const json body = {{"last_name", "  "}, {"first_name", 3}};
  http::FieldReader none(json::object(), "person");
  none.text("first_name", 10);
  none.require_one_of({"first_name", "last_name"}, "person-name-is-required");
  EXPECT_TRUE(none.has_error("first_name"));
  // A field with an error of its own is not also told it is missing.
  http::FieldReader typed(body, "person");
  typed.text("first_name", 10);
  typed.text("last_name", 10);
  typed.require_one_of({"last_name", "first_name"}, "person-name-is-required");
  EXPECT_FALSE(typed.has_error("last_name"));
}

// Every list that runs on the runner, every whitelisted sort in both directions, with and
// without a search (word prefix, trigram, a character only the column can answer) and with
// each filter over a few values: no statement reads the whole table or sorts it. The page
// statement is the one for many matches (index walk); up to a thousand matches are read by
// id and sorted on purpose.
TEST_F(KitTest, EveryListWalksAnIndexForEverySortWithAndWithoutSearch) {
  auto& conn = app_->db.conn();
  ASSERT_GE(http::registered_lists().size(), 2u);
  for (const auto* def : http::registered_lists()) {
    const auto& table = def->table.name();
    std::vector<std::pair<std::string, std::string>> filters = {{"", ""}};
    for (const auto& [name, f] : def->spec.filters) {
      if (f.type == http::ListSpec::FilterType::boolean) filters.emplace_back(name, "1");
      if (!f.allowed.empty()) filters.emplace_back(name, f.allowed.front());
    }
    for (const auto& [sort, column] : def->spec.sort_columns) {
      (void)column;
      for (const char* dir : {"asc", "desc"}) {
        for (const char* search : {"", "k", "ko", "kowal", "ski", "%"}) {
          for (const auto& [filter, value] : filters) {
            SCOPED_TRACE(table + " " + sort + " " + dir + " search=" + search + " " + filter);
            http::Request req;
            req.query = {{"sort_by", sort}, {"sort_dir", dir}, {"search", search}};
            if (!filter.empty()) req.query[filter] = value;
            const auto q = http::parse_list_query(req, def->spec);
            const auto plan = http::plan_list(*def, q, 1, &req);
            const auto sql = http::list_sql(*def, plan, 1000000);
            auto page_values = sql.page_values;
            page_values.push_back(db::Value::of(std::int64_t{25}));
            page_values.push_back(db::Value::of(std::int64_t{50}));
            for (const auto& [statement, values] :
                 {std::pair{sql.page, page_values}, std::pair{sql.count, sql.count_values}}) {
              for (const auto& step : db::query_plan(conn, statement, values)) {
                // Neither the table nor one of its indexes read from end to end.
                EXPECT_TRUE(step != "SCAN " + table && step.rfind("SCAN " + table + " ", 0) != 0)
                    << step << "\n"
                    << statement;
                EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << step << "\n" << statement;
              }
            }
          }
        }
      }
    }
  }
}

// Counts are shared by connections until their own table changes: a write from another
// connection (another process, say) shows at once, in the plain list and in a search.
TEST_F(KitTest, ListCountsStayExactAcrossWritesFromAnotherConnection) {
  auto total = [&](const std::string& query) {
    return get_json("/api/companies/customers?" + query)["total_results"].get<std::int64_t>();
  };
  const auto all = total("page=2"), found = total("search=zaj");
  db::Connection other(app_->db.path());
  other.exec(
      "INSERT INTO customers (company_id, last_name, search_text, created_at, updated_at)"
      " VALUES (1, 'Zając', 'zajac', 0, 0)");
  EXPECT_EQ(total("page=2"), all + 1);
  EXPECT_EQ(total("search=zaj"), found + 1);
  other.exec("UPDATE companies SET name = name WHERE id = 1");  // another table
  EXPECT_EQ(total("page=2"), all + 1);
  other.exec("DELETE FROM customers WHERE last_name = 'Zając' AND search_text = 'zajac'");
  EXPECT_EQ(total("page=2"), all);
  EXPECT_EQ(total("search=zaj"), found);
}

// Pages of a search that matches most of a company (walked with a check of the search
// column) and of filters (counted on their own index) answer the rows a plain query does.
TEST_F(KitTest, ListPagesOfBroadSearchesAndFiltersMatchAPlainQuery) {
  auto& conn = app_->db.conn();
  {
    db::Transaction tx(conn);
    for (int i = 0; i < 1500; ++i) {
      const auto last = (i % 5 == 0 ? "Lis " : "Szerokowski ") + std::to_string(i * 7919 % 1500);
      conn.exec(
          "INSERT INTO customers (company_id, is_company, last_name, city, search_text, "
          "created_at, updated_at) VALUES (1, ?, ?, ?, ?, 0, 0)",
          std::int64_t{i % 3 == 0}, last, i % 2 ? "Kraków" : "Łódź", text::fold_text(last));
    }
    tx.commit();
  }
  auto ids = [&](const std::string& where, const std::string& order, int limit, int offset) {
    std::vector<std::int64_t> out;
    auto st = conn.query("SELECT id FROM customers WHERE company_id = 1 AND " + where +
                             " ORDER BY " + order + " LIMIT ? OFFSET ?",
                         std::int64_t{limit}, std::int64_t{offset});
    while (st.step()) out.push_back(st.i64(0));
    return out;
  };
  auto count = [&](const std::string& where) {
    auto st = conn.query("SELECT COUNT(*) FROM customers WHERE company_id = 1 AND " + where);
    st.step();
    return st.i64(0);
  };
  struct Case {
    std::string query, where, order;
  };
  for (const auto& c : std::vector<Case>{
           {"search=szerok&sort_by=name&sort_dir=asc&page=3", "instr(search_text, 'szerok') > 0",
            "sort_name COLLATE NOCASE ASC, id ASC"},
           {"search=szerok&sort_by=city&sort_dir=desc&is_company=1&page=2",
            "instr(search_text, 'szerok') > 0 AND is_company = 1",
            "city COLLATE NOCASE DESC, id DESC"},
           {"is_company=0&sort_by=name&sort_dir=desc&page=4", "is_company = 0",
            "sort_name COLLATE NOCASE DESC, id DESC"},
           {"page=5", "1", "id DESC"},
       }) {
    SCOPED_TRACE(c.query);
    const auto page = get_json("/api/companies/customers?limit=25&" + c.query);
    std::vector<std::int64_t> got;
    for (const auto& r : page["results"]) got.push_back(r["id"].get<std::int64_t>());
    const int number = page["current_page"].get<int>();
    EXPECT_EQ(got, ids(c.where, c.order, 25, (number - 1) * 25));
    EXPECT_EQ(page["total_results"].get<std::int64_t>(), count(c.where));
  }
}

TEST_F(KitTest, ModulesDeclareTheirPermissionGroupAndSearchCategory) {
  ASSERT_FALSE(app_->permission_modules.empty());
  bool found = false;
  const auto modules = get_json("/api/companies/roles/modules");
  for (const auto& m : modules["modules"])
    if (m["key"] == "customers") found = m["group"] == "sales";
  EXPECT_TRUE(found) << modules.dump();
  bool category = false;
  for (const auto& c : app_->search_categories) category = category || c.key == "customers";
  EXPECT_TRUE(category);
}
