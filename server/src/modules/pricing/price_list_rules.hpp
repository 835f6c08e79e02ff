#pragma once
// Validation of price list and price list item bodies: pure functions, so the
// rules are unit-tested without a server. Codes are kebab-case per field.
#include <optional>
#include <string>
#include <vector>

#include "core/http/message.hpp"
#include "core/money/decimal.hpp"

namespace kelvane::pricing {

inline const std::vector<std::string> kKinds = {"materials", "stone",     "wood", "processing",
                                                "services",  "transport", "other"};

struct PriceListInput {
  std::string name;
  std::string kind;
  std::string currency;
  std::optional<std::string> description;
  std::optional<std::int64_t> supplier_id;
  bool is_active = true;
};

// Reads and checks a price list body; `errors` gets the field codes.
PriceListInput read_price_list(const json& body, bool with_active, http::FieldErrors& errors);

struct ItemInput {
  std::optional<std::string> catalog_number;
  std::string name;
  std::optional<std::string> variant;
  std::optional<std::string> unit;
  std::optional<money::Decimal> unit_price;
  std::optional<money::Decimal> price_with_processing;
  std::optional<money::Decimal> discount_percent;
  std::optional<money::Decimal> quantity_available;
};

// Reads one item; field codes go to `errors` under `prefix` + field (e.g. "rows.3.").
ItemInput read_item(const json& body, const std::string& prefix, http::FieldErrors& errors);

// The price that counts: the price with processing, else the unit price, less the
// discount, rounded half-up to 4 decimals; nullopt when there is no price at all.
std::optional<money::Decimal> effective_price(const ItemInput& item);

// A decimal field: absent or null is nullopt; otherwise a number or numeric text
// within [min, max] with at most `places` decimals. Codes:
// <field>-must-be-a-number, <field>-must-be-at-least-<min>, <field>-exceeds-maximum,
// <field>-has-too-many-decimals.
std::optional<money::Decimal> read_decimal(const json& body, const std::string& field,
                                           const std::string& error_key, const money::Decimal& min,
                                           const money::Decimal& max, int places,
                                           http::FieldErrors& errors);

// "strzegom granite" → lower-case, accent-free text for matching.
std::string fold(const std::string& text);

}  // namespace kelvane::pricing
