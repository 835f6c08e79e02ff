#pragma once
// The estimate engine of calculations: reads a calculation body row by row and
// prices it with the shared money rules (line net = q × p × (1 + m/100) × (1 − d/100),
// VAT from the row's code, gross = net + VAT), exactly; only the totals are
// rounded, half away from zero, to the currency's minor unit.
#include <optional>
#include <string>
#include <vector>

#include "core/http/message.hpp"
#include "core/money/money.hpp"

namespace kelvane::pricing {

inline const std::vector<std::string> kEstimateVatCodes = {"VAT_23", "VAT_8", "VAT_5", "VAT_0"};
inline const std::vector<std::string> kEstimateUnits = {"m2", "mb", "szt", "kg", "kpl"};

struct EstimateRow {
  std::string name;
  std::optional<std::int64_t> price_list_item_id;
  std::optional<std::string> supplier_name;
  std::optional<std::string> unit;
  money::Decimal quantity;
  money::Decimal unit_price;
  money::Decimal discount_percent;
  money::Decimal margin_percent;
  std::string vat_rate;
};

struct EstimateInput {
  std::optional<std::string> name;
  std::string currency;
  money::Decimal margin_percent;
  std::optional<money::Decimal> client_budget;
  std::optional<std::string> client_budget_currency;
  std::vector<EstimateRow> rows;
};

// Reads and checks a calculation body; field codes go to `errors` (rows as "items.N.field").
EstimateInput read_estimate(const json& body, http::FieldErrors& errors);

struct EstimateTotals {
  money::Decimal net, vat, gross;  // rounded to the currency's minor unit
};
EstimateTotals estimate_totals(const EstimateInput& in);

}  // namespace kelvane::pricing
