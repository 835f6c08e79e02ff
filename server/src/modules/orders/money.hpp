#pragma once
// Money and quantities as integers: amounts in minor units (grosze), quantities in
// thousandths, percentages in hundredths of a percent. Products are taken in 128-bit
// integers and rounded half away from zero once, so no binary fraction ever touches money.
#include <cstdint>
#include <optional>
#include <string>

#include "core/http/message.hpp"

namespace kelvane::orders::money {

inline constexpr std::int64_t kMaxAmount = 99'999'999'999'999;  // 999 999 999 999.99
inline constexpr std::int64_t kMaxUnitPrice = 999'999'999'999;  // 9 999 999 999.99
inline constexpr std::int64_t kMaxQuantity = 999'999'999'999;   // 999 999 999.999
inline constexpr std::int64_t kHundredPercent = 10'000;

// A decimal given as a JSON string or number ("12.5", 12.5, "12,5") scaled to `scale`
// decimals. nullopt when it is not a plain decimal, has more significant decimals than
// `scale`, or is too large to hold.
std::optional<std::int64_t> parse_fixed(const json& value, int scale);

// "1234.50" for (123450, 2); "-0.05" for (-5, 2).
std::string format_fixed(std::int64_t value, int scale);
inline std::string format_amount(std::int64_t minor) {
  return format_fixed(minor, 2);
}

// num / den rounded half away from zero; den > 0.
__int128 div_round(__int128 num, __int128 den);

// Percent of a VAT code ("VAT_23" -> 23); nullopt for an unknown code.
std::optional<int> vat_percent(const std::string& code);

struct LineAmounts {
  std::int64_t net = 0, vat = 0, gross = 0;
};

// quantity × unit price less the line discount; nullopt when the net exceeds kMaxAmount.
std::optional<LineAmounts> item_line(std::int64_t quantity_milli, std::int64_t unit_price_minor,
                                     std::int64_t discount_bp, int vat_pct);
LineAmounts cost_line(std::int64_t amount_minor, int vat_pct);
// The order discount taken off one line's net, and the VAT of what remains.
LineAmounts discounted(std::int64_t line_net, std::int64_t order_discount_bp, int vat_pct);

struct Paid {
  std::int64_t payments = 0, advances = 0, refunds = 0;
  std::int64_t paid() const { return payments + advances - refunds; }
};
std::string payment_status(std::int64_t final_total, const Paid& paid);

}  // namespace kelvane::orders::money
