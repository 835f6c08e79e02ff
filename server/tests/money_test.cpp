// The shared pricing case table (tests/data/pricing_cases.json, also run by the
// client's tests) plus the decimal type's own edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/money/money.hpp"

using kelvane::money::Decimal;
using kelvane::money::Rounding;
using nlohmann::json;
namespace m = kelvane::money;

namespace {

// The table is parsed once, on first call, into a function-local static shared by every test.
// KELVANE_TEST_DATA_DIR is a path supplied to the build.
const json& cases() {
  static const json table = [] {
    std::ifstream in(std::string(KELVANE_TEST_DATA_DIR) + "/pricing_cases.json");
    return json::parse(in);
  }();
  return table;
}

// Converts one table value. A value Decimal cannot read records a failure that shows it, then
// yields a default Decimal so the test goes on.
Decimal d(const json& v) {
  auto x = Decimal::from_json(v);
  EXPECT_TRUE(x.has_value()) << v.dump();
  return x.value_or(Decimal());
}

}  // namespace

TEST(MoneyCases, Rounding) {
  for (const auto& c : cases()["rounding"]) {
    SCOPED_TRACE(c.dump());
    const int places = c["places"].get<int>();
    // Every rounding case is checked as a string under both modes at the same number of places.
    EXPECT_EQ(d(c["value"]).to_fixed(places, Rounding::half_up), c["half_up"]);
    EXPECT_EQ(d(c["value"]).to_fixed(places, Rounding::half_even), c["half_even"]);
  }
}

TEST(MoneyCases, VatNetAndGross) {
  for (const auto& c : cases()["vat"]) {
    SCOPED_TRACE(c.dump());
    // Net is the unrounded product; gross and VAT are compared as Decimals, not as strings.
    const auto net = d(c["price"]) * d(c["quantity"]);
    EXPECT_EQ(m::gross_of(net, d(c["rate"])), d(c["gross"]));
    EXPECT_EQ(m::vat_of(net, d(c["rate"])), d(c["vat"]));
  }
  for (const auto& c : cases()["net_of_gross"]) {
    SCOPED_TRACE(c.dump());
    // net_of_gross rounds to 2 places itself; to_fixed(2) then gives the string the table holds.
    EXPECT_EQ(m::net_of_gross(d(c["gross"]), d(c["rate"]), 2).to_fixed(2), c["net"]);
  }
  for (const auto& c : cases()["vat_codes"]) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(m::vat_rate_of(c["code"].get<std::string>()), d(c["rate"]));
  }
}

TEST(MoneyCases, DiscountsAndChanges) {
  for (const auto& c : cases()["discount"]) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(m::apply_discount(d(c["price"]), d(c["percent"])), d(c["result"]));
  }
  for (const auto& c : cases()["change_percent"]) {
    SCOPED_TRACE(c.dump());
    // A null percent in the table means change_percent must return no value. Otherwise the -999
    // fallback makes a missing result fail the comparison instead of throwing.
    auto p = m::change_percent(d(c["before"]), d(c["after"]));
    if (c["percent"].is_null())
      EXPECT_FALSE(p);
    else
      EXPECT_EQ(p.value_or(Decimal::from_int(-999)), d(c["percent"]));
  }
  for (const auto& c : cases()["price_delta"]) {
    SCOPED_TRACE(c.dump());
    // The absolute difference is compared with from_units(5, 3). Since from_units(-1999, 2) gives
    // -19.990, this is 5 × 10^-3 = 0.005, so a change of exactly 0.005 counts as changed.
    auto diff = d(c["after"]) - d(c["before"]);
    if (diff.sign() < 0) diff = -diff;
    EXPECT_EQ(diff >= Decimal::from_units(5, 3), c["changed"].get<bool>());
  }
}

TEST(MoneyCases, EstimateTotals) {
  for (const auto& c : cases()["estimates"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<m::Line> lines;
    for (const auto& l : c["lines"]) {
      m::Line line{d(l["quantity"]), d(l["unit_price"]), d(l["margin_percent"]),
                   d(l["discount_percent"]), m::vat_rate_of(l["vat"].get<std::string>())};
      // Per-line net, VAT and gross are checked only when the case gives them, but every line
      // still counts in the totals.
      if (l.contains("net")) {
        const auto v = m::line_value(line);
        EXPECT_EQ(v.net, d(l["net"]));
        EXPECT_EQ(v.vat, d(l["vat_amount"]));
        EXPECT_EQ(v.gross, d(l["gross"]));
      }
      lines.push_back(line);
    }
    const auto t = m::totals_of(lines);
    const std::string currency = c["currency"];
    // Totals are rounded with the currency's minor-unit digits and printed at that many places.
    const int places = m::minor_unit_digits(currency);
    EXPECT_EQ(m::round_money(t.net, currency).to_fixed(places), c["net"]);
    EXPECT_EQ(m::round_money(t.vat, currency).to_fixed(places), c["vat"]);
    EXPECT_EQ(m::round_money(t.gross, currency).to_fixed(places), c["gross"]);
  }
}

// parse accepts only an optional sign, digits and one point. Exponents, commas, spaces, letters,
// hex and the 19-digit value are refused, while trailing zeros and a negative zero are normalised
// away.
TEST(MoneyDecimal, ParsesOnlyPlainDecimalsAndReadsJsonNumbersExactly) {
  for (const char* bad :
       {"", "-", ".", "1.2.3", "1e5", "12a", " 1", "1,5", "0x10", "1234567890123456789"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Decimal::parse(bad));
  }
  EXPECT_EQ(Decimal::parse("+3.250")->to_string(), "3.25");
  EXPECT_EQ(Decimal::parse(".5")->to_string(), "0.5");
  EXPECT_EQ(Decimal::parse("-0.000")->to_string(), "0");
  EXPECT_EQ(Decimal::from_json(json::parse("0.1"))->to_string(), "0.1");
  // from_json reads a double by its shortest round-trip text, so 0.1 + 0.2 keeps its binary error
  // instead of becoming 0.3.
  EXPECT_EQ(Decimal::from_json(json(0.1 + 0.2))->to_string(), "0.30000000000000004");
  // Small and large doubles are written out in full, without an exponent.
  EXPECT_EQ(Decimal::from_json(json(1e-7))->to_string(), "0.0000001");
  EXPECT_EQ(Decimal::from_json(json(2.5e10))->to_string(), "25000000000");
  EXPECT_FALSE(Decimal::from_json(json(true)));
  EXPECT_FALSE(Decimal::from_json(json("12 zł")));
  EXPECT_EQ(Decimal::from_int(12).to_units(2), 1200);
  EXPECT_EQ(Decimal::from_units(-1999, 2).to_fixed(3), "-19.990");
}

TEST(MoneyDecimal, DivisionRoundsOnceAtTheRequestedPlace) {
  const auto one = Decimal::from_int(1), three = Decimal::from_int(3);
  EXPECT_EQ(Decimal::divide(one, three, 4).to_string(), "0.3333");
  // -2/3 = -0.666... becomes -0.67 at 2 places, its magnitude rounded up.
  EXPECT_EQ(Decimal::divide(-Decimal::from_int(2), three, 2).to_string(), "-0.67");
  // 0.125 / 1 at 2 places is exactly half: half-up goes away from zero, half-even stays.
  EXPECT_EQ(Decimal::divide(*Decimal::parse("0.125"), one, 2, Rounding::half_up).to_string(),
            "0.13");
  EXPECT_EQ(Decimal::divide(*Decimal::parse("0.125"), one, 2, Rounding::half_even).to_string(),
            "0.12");
  // Just above half is not half.
  EXPECT_EQ(Decimal::divide(*Decimal::parse("0.1250001"), one, 2, Rounding::half_even).to_string(),
            "0.13");
  // A default-constructed Decimal as the divisor throws std::domain_error.
  EXPECT_THROW(Decimal::divide(one, Decimal(), 2), std::domain_error);
}
