/*
 * Turns a request body into an EstimateInput and computes its totals. read_estimate checks every
 * field, records each problem under a path such as items.2.quantity and fills defaults, leaving
 * the throw to the caller. estimate_totals maps each row to a money::Line, sums them with
 * money::totals_of and rounds net, VAT and gross in the calculation currency.
 */
#include "estimate.hpp"

#include <algorithm>

#include "core/http/validate.hpp"
#include "price_list_rules.hpp"

namespace kelvane::pricing {

using money::Decimal;

namespace {

// Exactly three uppercase ASCII letters: EUR passes, while eur and EURO fail.
bool is_currency(const std::string& s) {
  return s.size() == 3 && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

// Missing or whitespace-only text gives nullopt. An overlong value is reported under key but still
// returned trimmed, with length measured by http::utf8_length.
std::optional<std::string> text(const json& body, const std::string& field, const std::string& key,
                                std::size_t max_len, const std::string& code,
                                http::FieldErrors& errors) {
  auto v = http::get_optional_string(body, field, errors);
  if (!v) return std::nullopt;
  auto t = http::trim(*v);
  if (t.empty()) return std::nullopt;
  if (http::utf8_length(t) > max_len) errors.add(key, code + "-exceeds-maximum-length");
  return t;
}

}  // namespace

EstimateInput read_estimate(const json& body, http::FieldErrors& errors) {
  EstimateInput in;
  // Percent fields accept 0 to 100 with 2 decimals and become zero when absent.
  const Decimal zero, hundred = Decimal::from_int(100);
  in.name = text(body, "name", "name", 255, "name", errors);
  in.currency = http::get_string(body, "currency", errors);
  if (!errors.has("currency") && !is_currency(in.currency))
    errors.add("currency", "currency-must-be-3-characters");
  in.margin_percent =
      read_decimal(body, "margin_percent", "margin_percent", zero, hundred, 2, errors)
          .value_or(Decimal());
  in.client_budget = read_decimal(body, "client_budget", "client_budget", zero,
                                  Decimal::from_int(9000000000), 2, errors);
  in.client_budget_currency = http::get_optional_string(body, "client_budget_currency", errors);
  // An empty budget currency is treated as absent, so it skips the format check.
  if (in.client_budget_currency && in.client_budget_currency->empty())
    in.client_budget_currency.reset();
  if (in.client_budget_currency && !is_currency(*in.client_budget_currency))
    errors.add("client_budget_currency", "client-budget-currency-must-be-3-characters");

  if (!body.contains("items") || !body["items"].is_array()) {
    errors.add("items", "items-are-required");
    return in;
  }
  const auto& items = body["items"];
  // An empty array is an error, but validation continues; more than 500 rows returns before any
  // row is read.
  if (items.empty()) errors.add("items", "items-are-required");
  if (items.size() > 500) {
    errors.add("items", "items-exceed-maximum");
    return in;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& row = items[i];
    // p is the error prefix, e.g. items.3.; a non-object row drops the trailing dot to report
    // under items.3.
    const std::string p = "items." + std::to_string(i) + ".";
    if (!row.is_object()) {
      errors.add(p.substr(0, p.size() - 1), "item-must-be-an-object");
      continue;
    }
    EstimateRow r;
    auto name = text(row, "name", p + "name", 255, "name", errors);
    // name-is-required is added only when text has not already reported this field.
    if (!name && !errors.has(p + "name")) errors.add(p + "name", "name-is-required");
    r.name = name.value_or("");
    r.price_list_item_id = http::get_int(row, "price_list_item_id", errors);
    r.supplier_name = text(row, "supplier_name", p + "supplier_name", 255, "supplier-name", errors);
    r.unit = text(row, "unit", p + "unit", 20, "unit", errors);
    const auto big = Decimal::from_int(1000000000);
    auto q = read_decimal(row, "quantity", p + "quantity", zero, big, 4, errors);
    if (q && q->is_zero()) errors.add(p + "quantity", "quantity-must-be-greater-than-0");
    // An absent quantity defaults to 1, while an explicit zero is rejected above.
    r.quantity = q.value_or(Decimal::from_int(1));
    r.unit_price =
        read_decimal(row, "unit_price", p + "unit_price", zero, big, 4, errors).value_or(Decimal());
    r.discount_percent =
        read_decimal(row, "discount_percent", p + "discount_percent", zero, hundred, 2, errors)
            .value_or(Decimal());
    r.margin_percent =
        read_decimal(row, "margin_percent", p + "margin_percent", zero, hundred, 2, errors)
            .value_or(Decimal());
    r.vat_rate = http::get_string(row, "vat_rate", errors);
    // An empty vat_rate falls back to VAT_23 before it is checked against kEstimateVatCodes.
    if (r.vat_rate.empty()) r.vat_rate = "VAT_23";
    if (!errors.has(p + "vat_rate") && std::find(kEstimateVatCodes.begin(), kEstimateVatCodes.end(),
                                                 r.vat_rate) == kEstimateVatCodes.end())
      errors.add(p + "vat_rate", "vat-rate-is-invalid");
    // Rows with errors are still appended, and the caller throws before using them.
    in.rows.push_back(std::move(r));
  }
  return in;
}

EstimateTotals estimate_totals(const EstimateInput& in) {
  std::vector<money::Line> lines;
  for (const auto& r : in.rows)
    lines.push_back({r.quantity, r.unit_price, r.margin_percent, r.discount_percent,
                     money::vat_rate_of(r.vat_rate)});
  // Rounding is applied once to the summed totals, not to each line.
  const auto t = money::totals_of(lines);
  return {money::round_money(t.net, in.currency), money::round_money(t.vat, in.currency),
          money::round_money(t.gross, in.currency)};
}

}  // namespace kelvane::pricing
