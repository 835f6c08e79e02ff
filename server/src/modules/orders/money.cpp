/*
 * Turns decimal JSON input into scaled integers and formats them back. It also derives a line's
 * net, VAT and gross with a single rounded division per value, and classifies a total against what
 * was paid. item_line, cost_line and discounted all return the three amounts together as
 * LineAmounts.
 */
#include "money.hpp"

namespace kelvane::orders::money {

// Reads a sign, digits and one point or comma into a 128-bit integer, skips zero digits beyond the
// scale, then pads with zeros up to the scale. At scale 2, "12.5" reads 125 with one decimal and
// becomes 1250, "12.500" also gives 1250, and "12.505" is nullopt. Any other character, such as an
// exponent letter, fails.
std::optional<std::int64_t> parse_fixed(const json& value, int scale) {
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float())
    text = value.dump();  // shortest text that reads back as the same number
  else
    return std::nullopt;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 whole = 0;
  int digits = 0, decimals = 0;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' || c == ',') {
      if (seen_point) return std::nullopt;
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      if (seen_point && decimals >= scale) {
        if (c != '0') return std::nullopt;  // a significant digit below the scale
        continue;
      }
      // Caps the kept digits, leading zeros included, at 20 so the 128-bit value cannot overflow
      // before the INT64_MAX check.
      if (++digits > 20) return std::nullopt;
      whole = whole * 10 + (c - '0');
      if (seen_point) ++decimals;
    } else if (c == ' ') {
      break;
    } else {
      return std::nullopt;
    }
  }
  for (; i < text.size(); ++i)
    if (text[i] != ' ') return std::nullopt;
  if (digits == 0) return std::nullopt;
  for (; decimals < scale; ++decimals) whole *= 10;
  if (whole > INT64_MAX) return std::nullopt;
  return static_cast<std::int64_t>(negative ? -whole : whole);
}

std::string format_fixed(std::int64_t value, int scale) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives INT64_MIN a magnitude too.
  const auto magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                  : static_cast<unsigned long long>(value);
  // Pads to at least scale+1 digits, so 5 at scale 2 becomes "005" and then "0.05".
  std::string digits = std::to_string(magnitude);
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  if (scale > 0) digits.insert(digits.end() - scale, '.');
  return negative ? "-" + digits : digits;
}

__int128 div_round(__int128 num, __int128 den) {
  const bool negative = num < 0;
  const __int128 n = negative ? -num : num;
  // Adding half the divisor before truncating rounds halves away from zero on the magnitude: 7/2
  // gives 4 and -7/2 gives -4.
  const __int128 q = (n + den / 2) / den;
  return negative ? -q : q;
}

std::optional<int> vat_percent(const std::string& code) {
  if (code == "VAT_23") return 23;
  if (code == "VAT_8") return 8;
  if (code == "VAT_5") return 5;
  if (code == "VAT_0") return 0;
  return std::nullopt;
}

std::optional<LineAmounts> item_line(std::int64_t quantity_milli, std::int64_t unit_price_minor,
                                     std::int64_t discount_bp, int vat_pct) {
  // Quantity in thousandths times price times the undiscounted share, divided once. Example: 2500
  // × 1999 × 9000 over 10 000 000 is 4497.75, rounded to 4498. VAT at 23% is 1034.54, rounded to
  // 1035, so gross is 5533.
  const __int128 net = div_round(
      static_cast<__int128>(quantity_milli) * unit_price_minor * (kHundredPercent - discount_bp),
      static_cast<__int128>(1000) * kHundredPercent);
  if (net > kMaxAmount || net < 0) return std::nullopt;
  const auto n = static_cast<std::int64_t>(net);
  const auto vat = static_cast<std::int64_t>(div_round(static_cast<__int128>(n) * vat_pct, 100));
  return LineAmounts{n, vat, n + vat};
}

LineAmounts cost_line(std::int64_t amount_minor, int vat_pct) {
  const auto vat =
      static_cast<std::int64_t>(div_round(static_cast<__int128>(amount_minor) * vat_pct, 100));
  return {amount_minor, vat, amount_minor + vat};
}

LineAmounts discounted(std::int64_t line_net, std::int64_t order_discount_bp, int vat_pct) {
  // The discount is rounded on its own before being taken off: 4498 at 500 bp is 224.9, so 225
  // comes off and 4273 remains.
  const auto off = static_cast<std::int64_t>(
      div_round(static_cast<__int128>(line_net) * order_discount_bp, kHundredPercent));
  return cost_line(line_net - off, vat_pct);
}

std::string payment_status(std::int64_t final_total, const Paid& p) {
  const auto paid = p.paid();
  // A zero total with nothing paid reads "unpaid", because that check comes before equality;
  // payments fully cancelled by refunds read "refunded".
  if (p.refunds > 0 && paid <= 0) return "refunded";
  if (paid <= 0) return "unpaid";
  if (paid < final_total) return "partially_paid";
  if (paid == final_total) return "paid";
  return "overpaid";
}

}  // namespace kelvane::orders::money
