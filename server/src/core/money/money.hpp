// Money rules shared by every module that prices something (price lists,
// calculations, quotes, orders). All amounts are exact Decimals; nothing is
// rounded inside a computation, only the results that are shown or stored:
//
//   round_money(x, "PLN")     x rounded half away from zero to the currency's
//                             minor unit (2 decimals; 0 for JPY, HUF keeps 2)
//   gross_of(net, rate)       net × (1 + rate)           rate is a fraction: 0.23
//   vat_of(net, rate)         net × rate
//   net_of_gross(gross, rate) gross ÷ (1 + rate), rounded to `places`
//   apply_discount(p, pct)    p × (1 − pct/100)
//   apply_markup(p, pct)      p × (1 + pct/100)          a mark-up on cost
//   change_percent(old, new)  (new − old) ÷ old × 100, 2 decimals; nullopt when old is 0
//
// VAT codes: "VAT_23", "VAT_8", "VAT_5", "VAT_0" (also the bare keys "23", "8",
// "5", "0", "zw", "np" of the application data); an unknown code has rate 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money/decimal.hpp"

namespace kelvane::money {

int minor_unit_digits(std::string_view currency);
Decimal round_money(const Decimal& amount, std::string_view currency,
                    Rounding mode = Rounding::half_up);

// The VAT rate of a code as a fraction; 0 for an unknown code.
Decimal vat_rate_of(std::string_view code);
bool is_known_vat_code(std::string_view code);

Decimal gross_of(const Decimal& net, const Decimal& rate);
Decimal vat_of(const Decimal& net, const Decimal& rate);
Decimal net_of_gross(const Decimal& gross, const Decimal& rate, int places,
                     Rounding mode = Rounding::half_up);
Decimal apply_discount(const Decimal& price, const Decimal& percent);
Decimal apply_markup(const Decimal& price, const Decimal& percent);
std::optional<Decimal> change_percent(const Decimal& before, const Decimal& after);

// One priced row: quantity × unit price with a mark-up, then a discount, then VAT.
struct Line {
  Decimal quantity;
  Decimal unit_price;
  Decimal margin_percent;
  Decimal discount_percent;
  Decimal vat_rate;  // fraction
};
struct LineValue {
  Decimal net, vat, gross;
};
// net = q × p × (1 + m/100) × (1 − d/100); vat = net × rate; gross = net + vat. Exact.
LineValue line_value(const Line& line);

struct Totals {
  Decimal net, vat, gross;  // exact sums
};
Totals totals_of(const std::vector<Line>& lines);

}  // namespace kelvane::money
