#pragma once
// Reading the order body of POST and PUT. A field that is absent is not touched by an
// update; null (or an empty text) clears it. Items and costs are replaced as a list only
// when the list is sent, and rows carrying an `id` keep it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/http/message.hpp"
#include "modules/customers/customer_rules.hpp"

namespace kelvane::orders {

template <typename T>
struct Field {
  bool present = false;
  std::optional<T> value;
};

struct ItemInput {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description, unit;
  std::int64_t quantity = 0;    // thousandths
  std::int64_t unit_price = 0;  // minor units
  std::string vat_rate = "VAT_23";
  std::optional<std::int64_t> discount_bp;
  std::optional<std::int64_t> inventory_item_id;
};

struct CostInput {
  std::optional<std::int64_t> id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t amount = 0;
  std::string vat_rate = "VAT_23";
};

struct OrderInput {
  Field<std::string> title, currency, payment_method, description, internal_notes, customer_notes,
      priority, start_date, deadline;
  Field<std::int64_t> customer_id, stage_preset_id, stage_id, discount_bp, required_advance;
  bool has_items = false, has_costs = false;
  std::vector<ItemInput> items;
  std::vector<CostInput> costs;
  std::optional<customers::CustomerInput> new_customer;  // created with the order
};

// Throws ApiError 422 with every field error (items as "items.<n>.<field>").
OrderInput read_order(const json& body, bool creating);

// "YYYY-MM-DD" with a real calendar date.
bool is_valid_date(const std::string& s);

}  // namespace kelvane::orders
