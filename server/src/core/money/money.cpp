/*
 * Carries out the shared money rules on exact Decimals. Currency exponents and VAT codes come from
 * fixed lists, and a code's rate is its percent read as hundredths. Discount and mark-up turn a
 * percent into a fraction with 20 decimals before multiplying. line_value chains quantity × price,
 * then mark-up, then discount, then VAT. totals_of sums each line's net and VAT and derives gross
 * from those sums.
 */
#include "core/money/money.hpp"

namespace kelvane::money {
namespace {

const Decimal kHundred = Decimal::from_int(100);
const Decimal kOne = Decimal::from_int(1);

struct VatCode {
  std::string_view code;
  std::int64_t percent;
};
constexpr VatCode kVatCodes[] = {
    {"VAT_23", 23}, {"VAT_8", 8}, {"VAT_5", 5}, {"VAT_0", 0}, {"23", 23},
    {"8", 8},       {"5", 5},     {"0", 0},     {"zw", 0},    {"np", 0},
};

}  // namespace

int minor_unit_digits(std::string_view currency) {
  // ISO 4217 exponents of the currencies without two decimals that a workshop may meet.
  for (auto zero : {"JPY", "KRW", "ISK", "CLP", "VND"})
    if (currency == zero) return 0;
  return 2;
}

Decimal round_money(const Decimal& amount, std::string_view currency, Rounding mode) {
  return amount.round(minor_unit_digits(currency), mode);
}

Decimal vat_rate_of(std::string_view code) {
  for (const auto& c : kVatCodes)
    if (c.code == code) return Decimal::from_units(c.percent, 2);
  return Decimal();
}

bool is_known_vat_code(std::string_view code) {
  for (const auto& c : kVatCodes)
    if (c.code == code) return true;
  return false;
}

Decimal gross_of(const Decimal& net, const Decimal& rate) {
  return net * (kOne + rate);
}
Decimal vat_of(const Decimal& net, const Decimal& rate) {
  return net * rate;
}

Decimal net_of_gross(const Decimal& gross, const Decimal& rate, int places, Rounding mode) {
  return Decimal::divide(gross, kOne + rate, places, mode);
}

Decimal apply_discount(const Decimal& price, const Decimal& percent) {
  // percent/100 to 20 places is exact for percents with up to 18 fraction digits: 15 becomes 0.15,
  // so 200 × 0.85 = 170.
  return price * (kOne - Decimal::divide(percent, kHundred, 20));
}

Decimal apply_markup(const Decimal& price, const Decimal& percent) {
  return price * (kOne + Decimal::divide(percent, kHundred, 20));
}

std::optional<Decimal> change_percent(const Decimal& before, const Decimal& after) {
  if (before.is_zero()) return std::nullopt;
  // Multiplied by 100 before dividing so the 2 places apply to the percent: from 80 to 100 gives
  // 20 × 100 / 80 = 25.00.
  return Decimal::divide((after - before) * kHundred, before, 2);
}

LineValue line_value(const Line& line) {
  const Decimal net = apply_discount(
      apply_markup(line.quantity * line.unit_price, line.margin_percent), line.discount_percent);
  const Decimal vat = vat_of(net, line.vat_rate);
  // gross is net plus the exact VAT, so it equals gross_of(net, rate) with no rounding.
  return {net, vat, net + vat};
}

Totals totals_of(const std::vector<Line>& lines) {
  Totals t;
  for (const auto& l : lines) {
    const auto v = line_value(l);
    t.net += v.net;
    t.vat += v.vat;
  }
  // Gross comes from the summed net and VAT rather than from summing each line's gross; every term
  // is exact, so both ways give the same total.
  t.gross = t.net + t.vat;
  return t;
}

}  // namespace kelvane::money
