#pragma once
// Pure rules of quotes: the status machine, the priced line and the amount in words.
// Line values follow the order rule to the grosz, so a quote handed to production
// becomes an order with the same totals: the unit price after the margin is rounded
// to the grosz, the line net is quantity × that price less the discount (rounded once),
// and the line VAT is the rounded share of that net.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::quotes {

inline const std::vector<std::string> kStatuses = {"accepted", "pending",  "canceled", "draft",
                                                   "expired",  "rejected", "sent"};

bool is_status(const std::string& s);
// Allowed successors of `from` (the same status is always allowed as well).
const std::vector<std::string>& next_statuses(const std::string& from);
bool transition_allowed(const std::string& from, const std::string& to);
inline bool is_decision(const std::string& s) {
  return s == "accepted" || s == "canceled";
}

struct ItemMoney {
  std::int64_t quantity_milli = 0;  // thousandths
  std::int64_t price_e4 = 0;        // net unit price before margin and discount, 1/10000
  std::int64_t margin_bp = 0;       // hundredths of a percent
  std::int64_t discount_bp = 0;
  int vat_pct = 23;
};

struct LineValue {
  std::int64_t unit_price = 0;  // after the margin, grosze
  std::int64_t net = 0, vat = 0, gross = 0;
};
// nullopt when the line is too large to hold.
std::optional<LineValue> line_value(const ItemMoney& item);

// "jeden tysiąc dwieście trzydzieści cztery złote 50/100" for 123450 grosze in PLN; other
// currencies name the code ("sto EUR 00/100").
std::string amount_in_words(std::int64_t minor, const std::string& currency);

}  // namespace kelvane::quotes
