#pragma once
// Restocking orders as stored: the answered JSON, the status rules, the history and
// the totals kept on the order row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "suppliers.hpp"

namespace kelvane::suppliers {

// What each status allows; the client shows its buttons from these decisions.
bool is_editable(const std::string& status);
bool can_be_sent(const std::string& status);
bool can_be_received(const std::string& status);
bool can_be_cancelled(const std::string& status);
bool can_be_returned(const std::string& status);

struct Author {
  std::optional<std::int64_t> user_id;  // a user of the company
  std::string type = "user";            // "user", "supplier" or "system"
};

// The order of the company as answered (404 `restocking-order-not-found` otherwise).
json order_json(db::Connection& conn, std::int64_t company_id, std::int64_t order_id);
// Its status (404 as above).
std::string order_status(db::Connection& conn, std::int64_t company_id, std::int64_t order_id);

// Moves the order to `to`, stamping the status's time, and records the history line.
void change_status(db::Connection& conn, std::int64_t order_id, const std::string& from,
                   const std::string& to, const Author& by, const std::string& notes = "");

// Recounts items, the estimated and the confirmed total of the order row.
void refresh_totals(db::Connection& conn, std::int64_t order_id);

// The next free number of the company: "ZD/2026/0007".
std::string next_order_number(db::Connection& conn, std::int64_t company_id);

struct NewLine {
  std::optional<std::int64_t> inventory_item_id;
  std::string item_name;
  std::optional<std::string> supplier_sku;
  std::int64_t quantity_e4 = 0;
  std::optional<std::int64_t> unit_cost_e4;
};

// A new draft with its lines; answers its id. Inside the caller's transaction.
std::int64_t insert_order(db::Connection& conn, std::int64_t company_id, std::int64_t supplier_id,
                          const std::vector<NewLine>& lines, std::optional<std::int64_t> user_id,
                          const std::string& generation_reason = "");
void insert_lines(db::Connection& conn, std::int64_t order_id, const std::vector<NewLine>& lines);

}  // namespace kelvane::suppliers
