/*
 * Holds the pure quote rules: the status machine, line pricing and Polish amount-in-words text.
 * The status functions are checks on a fixed transition table and keep no state. line_value
 * computes the unit price after the margin and then hands it to the shared order line calculation,
 * so both modules round lines the same way. amount_in_words splits the whole part into groups of
 * three digits, which the unnamed-namespace word tables and plural rule spell out.
 */
#include "quote_rules.hpp"

#include <algorithm>
#include <map>

#include "core/money/decimal.hpp"
#include "modules/orders/money.hpp"

namespace kelvane::quotes {

// A linear search is enough here because kStatuses has only seven entries.
bool is_status(const std::string& s) {
  return std::find(kStatuses.begin(), kStatuses.end(), s) != kStatuses.end();
}

const std::vector<std::string>& next_statuses(const std::string& from) {
  // accepted and canceled have no successors, so once a version reaches either status it cannot
  // move to any other status.
  static const std::map<std::string, std::vector<std::string>> table = {
      {"draft", {"pending", "sent", "accepted", "canceled"}},
      {"pending", {"draft", "sent", "accepted", "rejected", "expired", "canceled"}},
      {"sent", {"accepted", "rejected", "expired", "canceled"}},
      {"rejected", {"pending", "sent", "accepted", "canceled"}},
      {"expired", {"pending", "sent", "accepted", "canceled"}},
      {"accepted", {}},
      {"canceled", {}},
  };
  // An unknown status gets this empty list, which has static storage, so the reference returned
  // below stays valid after the call.
  static const std::vector<std::string> none;
  auto it = table.find(from);
  return it == table.end() ? none : it->second;
}

bool transition_allowed(const std::string& from, const std::string& to) {
  // Staying in the same status passes before the table is checked, even for terminal or unknown
  // statuses.
  if (from == to) return true;
  const auto& next = next_statuses(from);
  return std::find(next.begin(), next.end(), to) != next.end();
}

std::optional<LineValue> line_value(const ItemMoney& item) {
  using money::Decimal;
  // price × (1 + margin), rounded half away from zero to the grosz.
  const auto unit = Decimal::from_units(item.price_e4, 4) *
                    (Decimal::from_int(1) + Decimal::from_units(item.margin_bp, 4));
  // For example, price_e4 123456 with margin_bp 1500 gives 12.3456 × 1.15 = 14.19744, which rounds
  // to 1420 grosze.
  const auto unit_minor = unit.to_units(2, money::Rounding::half_up);
  // The cap is multiplied by 100 because unit_minor is in grosze.
  if (unit_minor > orders::money::kMaxUnitPrice * 100) return std::nullopt;
  auto line =
      orders::money::item_line(item.quantity_milli, unit_minor, item.discount_bp, item.vat_pct);
  // The order calculation returns nothing when the line overflows, and that result is passed on as
  // nullopt.
  if (!line) return std::nullopt;
  return LineValue{unit_minor, line->net, line->vat, line->gross};
}

namespace {

// Index 0 is empty so that zero digits add no word, because append skips empty strings.
const char* kOnes[] = {"",     "jeden", "dwa",    "trzy",  "cztery",
                       "pięć", "sześć", "siedem", "osiem", "dziewięć"};
const char* kTeens[] = {"dziesięć",    "jedenaście",    "dwanaście",  "trzynaście",
                        "czternaście", "piętnaście",    "szesnaście", "siedemnaście",
                        "osiemnaście", "dziewiętnaście"};
// Indexes 0 and 1 are empty because 10 to 19 take their words from kTeens.
const char* kTens[] = {"",
                       "",
                       "dwadzieścia",
                       "trzydzieści",
                       "czterdzieści",
                       "pięćdziesiąt",
                       "sześćdziesiąt",
                       "siedemdziesiąt",
                       "osiemdziesiąt",
                       "dziewięćdziesiąt"};
const char* kHundreds[] = {"",        "sto",      "dwieście",  "trzysta",  "czterysta",
                           "pięćset", "sześćset", "siedemset", "osiemset", "dziewięćset"};

// Polish plural form: 1 → one, 2-4 (not 12-14) → few, else many.
int plural_form(std::int64_t n) {
  // For example, 22 gives 1, 12 gives 2 because 12 falls in the 12-14 exclusion, 25 gives 2 and 0
  // gives 2.
  if (n == 1) return 0;
  const auto last = n % 10, last2 = n % 100;
  if (last >= 2 && last <= 4 && (last2 < 12 || last2 > 14)) return 1;
  return 2;
}

void append(std::string& out, const std::string& word) {
  // Empty words are skipped, so a digit that contributes nothing leaves no double space.
  if (word.empty()) return;
  if (!out.empty()) out += ' ';
  out += word;
}

// Expects n in 0..999. For example, 234 yields hundreds "dwieście", then tens and ones for 34.
std::string below_thousand(int n) {
  std::string out;
  append(out, kHundreds[n / 100]);
  const int rest = n % 100;
  if (rest >= 10 && rest < 20) {
    append(out, kTeens[rest - 10]);
  } else {
    append(out, kTens[rest / 10]);
    append(out, kOnes[rest % 10]);
  }
  return out;
}

}  // namespace

// For example, 123450 gives whole 1234 and cents 50. Chunk 234 is spelled first, then chunk 1 at
// the thousand level becomes the bare group word. plural_form(1234) selects "złote", and the text
// ends with "50/100".
std::string amount_in_words(std::int64_t minor, const std::string& currency) {
  const bool negative = minor < 0;
  const auto abs_minor = negative ? -minor : minor;
  auto whole = abs_minor / 100;
  const auto cents = abs_minor % 100;
  // Each row holds the one/few/many forms for one power of 1000, and row 0 is the units level with
  // no group word.
  static const char* groups[][3] = {{"", "", ""},
                                    {"tysiąc", "tysiące", "tysięcy"},
                                    {"milion", "miliony", "milionów"},
                                    {"miliard", "miliardy", "miliardów"},
                                    {"bilion", "biliony", "bilionów"}};
  std::vector<std::string> parts;
  int g = 0;
  const auto whole_value = whole;
  while (whole > 0 && g < 5) {
    const int chunk = static_cast<int>(whole % 1000);
    if (chunk > 0) {
      std::string words = below_thousand(chunk);
      if (g > 0) {
        // A chunk of 1 is replaced only at the thousand level and above. Chunk 101 keeps its
        // digits and gives "sto jeden tysięcy" because plural_form(101) is 2.
        if (chunk == 1)
          words = groups[g][0];  // "tysiąc", not "jeden tysiąc"
        else
          append(words, groups[g][plural_form(chunk)]);
      }
      // Chunks are produced from the lowest group upward, so each one is put at the front to keep
      // the highest group first.
      parts.insert(parts.begin(), words);
    }
    whole /= 1000;
    ++g;
  }
  std::string out = negative ? "minus" : "";
  for (const auto& p : parts) append(out, p);
  // Zero has no chunks, so the word is added explicitly. The currency form then uses
  // plural_form(0), which is 2.
  if (whole_value == 0) append(out, "zero");
  // The złoty form depends on the whole amount, not on the last chunk. For example, 1000 takes the
  // "many" form because its last digit is 0.
  if (currency == "PLN") {
    static const char* zl[] = {"złoty", "złote", "złotych"};
    append(out, zl[plural_form(whole_value)]);
  } else {
    append(out, currency);
  }
  std::string fraction = std::to_string(cents);
  // Cents are always shown with two digits, so 5 grosze becomes "05/100".
  if (fraction.size() < 2) fraction.insert(fraction.begin(), '0');
  fraction += "/100";
  append(out, fraction);
  return out;
}

}  // namespace kelvane::quotes
