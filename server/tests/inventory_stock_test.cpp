// Stock movements: the quantity is the balance of the movements, concurrent adjustments
// lose nothing, stock never goes below zero, and items are created with their opening stock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/app.hpp"
#include "core/demo.hpp"
#include "core/http/message.hpp"
#include "core/money/decimal.hpp"
#include "modules/inventory/stock.hpp"

using namespace kelvane;

namespace {

// Plain member assignment: -Wextra flags designated initializers that skip members.
inventory::MovementInput move(std::int64_t company, std::int64_t item, std::string quantity,
                              std::string kind) {
  inventory::MovementInput m;
  m.company_id = company;
  m.item_id = item;
  m.quantity = std::move(quantity);
  m.kind = std::move(kind);
  return m;
}

// Only company and name are set; tests add unit, quantity, attributes or type where they need
// them.
inventory::NewItem named(std::int64_t company, std::string name) {
  inventory::NewItem n;
  n.company_id = company;
  n.name = std::move(name);
  return n;
}

class StockTest : public ::testing::Test {
 protected:
  // Each test gets a fresh database in a per-process directory, wiped first so that a crashed run
  // leaves nothing behind. Modules are installed before seeding, and the test stops if seeding
  // fails.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane-stock-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Settings s;
    s.db_path = (dir_ / "db.sqlite").string();
    app_ = std::make_unique<App>(s);
    install_modules(*app_);
    ASSERT_TRUE(seed_demo(*app_, "Secret123"));
  }
  // The App is released before the directory is removed, so the database is closed first.
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }
  // The item belongs to company 1, and its opening stock is passed as a decimal string inside a
  // committed transaction.
  std::int64_t new_board(const std::string& quantity) {
    auto& conn = app_->db.conn();
    db::Transaction tx(conn);
    auto board = named(1, "Płyta testowa");
    board.unit = "m2";
    board.quantity = quantity;
    board.attributes = {{"length_mm", 2800}, {"width_mm", 2070}, {"thickness_mm", 18}};
    const auto id = inventory::create_item(conn, board);
    tx.commit();
    return id;
  }
  // Reads the movement rows straight from the table instead of through item_quantity, so tests can
  // check that the two agree; every stored quantity is expected to parse.
  money::Decimal movement_sum(std::int64_t item) {
    money::Decimal sum;
    auto st =
        app_->db.conn().query("SELECT quantity FROM inventory_movements WHERE item_id = ?", item);
    while (st.step()) sum += *money::Decimal::parse(st.text(0));
    return sum;
  }

  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
};

// 5.8 + 0.1 − 0.2 must come out as exactly 5.7. Because the movement sum also reaches 5.7, the
// opening stock must be recorded as a movement itself.
TEST_F(StockTest, OpeningStockAndMovementsAddUpExactly) {
  const auto item = new_board("5.8");
  EXPECT_EQ(inventory::item_quantity(app_->db.conn(), 1, item), "5.8");
  inventory::record_movement(app_->db.conn(), move(1, item, "0.1", "receipt"));
  inventory::record_movement(app_->db.conn(), move(1, item, "-0.2", "issue"));
  EXPECT_EQ(inventory::item_quantity(app_->db.conn(), 1, item), "5.7");
  EXPECT_EQ(movement_sum(item).to_string(), "5.7");
  // Another company neither sees nor moves the item.
  EXPECT_EQ(inventory::item_quantity(app_->db.conn(), 2, item), std::nullopt);
  // Moving another company's item must throw with status 404; reaching FAIL means the call
  // returned.
  try {
    inventory::record_movement(app_->db.conn(), move(2, item, "1", "receipt"));
    FAIL() << "moved another company's item";
  } catch (const http::ApiError& e) {
    EXPECT_EQ(e.status(), 404);
  }
}

// From a stock of 2, an issue of -2.5 would leave -0.5, so it is refused along with unparsable and
// empty quantities. Balance and sum staying at 2 show that nothing was written.
TEST_F(StockTest, RefusesStockBelowZeroAndBadQuantities) {
  const auto item = new_board("2");
  for (const char* q : {"-2.5", "abc", ""}) {
    SCOPED_TRACE(q);
    EXPECT_THROW(inventory::record_movement(app_->db.conn(), move(1, item, q, "issue")),
                 http::ApiError);
  }
  EXPECT_EQ(inventory::item_quantity(app_->db.conn(), 1, item), "2");
  EXPECT_EQ(movement_sum(item).to_string(), "2");
  // A blank name and an unknown type id are both refused at creation.
  EXPECT_THROW(inventory::create_item(app_->db.conn(), named(1, " ")), http::ApiError);
  EXPECT_THROW(inventory::create_item(app_->db.conn(),
                                      [] {
                                        auto n = named(1, "X");
                                        n.type_id = 999999;
                                        return n;
                                      }()),
               http::ApiError);
}

// 4 threads × 40 receipts × 1.5 = 240, so any lost update shows up as a smaller balance.
TEST_F(StockTest, ConcurrentAdjustmentsLoseNothing) {
  const auto item = new_board("0");
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      auto& conn = app_->db.conn();  // one connection per thread
      for (int i = 0; i < kEach; ++i) {
        db::Transaction tx(conn);
        inventory::record_movement(conn, move(1, item, "1.5", "receipt"));
        tx.commit();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(inventory::item_quantity(app_->db.conn(), 1, item), "240");
  EXPECT_EQ(movement_sum(item).to_string(), "240");
}

// 4 × 50 = 200 items with the same name; the distinct count equalling the row count shows that no
// listing number was handed out twice.
TEST_F(StockTest, ListingNumbersStayUniqueUnderConcurrentCreates) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      auto& conn = app_->db.conn();
      for (int i = 0; i < kEach; ++i) inventory::create_item(conn, named(1, "Resztka"));
    });
  }
  for (auto& t : threads) t.join();
  auto st = app_->db.conn().query(
      "SELECT COUNT(*), COUNT(DISTINCT listing_number) FROM inventory_items WHERE name = "
      "'Resztka'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.i64(0), kThreads * kEach);
  EXPECT_EQ(st.i64(1), kThreads * kEach);
}

}  // namespace
