// Price list item rules and the estimate body reader, without a server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/http/message.hpp"
#include "modules/pricing/estimate.hpp"
#include "modules/pricing/price_list_rules.hpp"

namespace kp = kelvane::pricing;
using kelvane::money::Decimal;
using nlohmann::json;

namespace {

// FieldErrors hands out its errors only by throwing: throw_if_any raises an ApiError carrying
// them, which is caught here. With no errors it returns normally, and an empty object comes back.
json errors_of(const kelvane::http::FieldErrors& e) {
  try {
    e.throw_if_any();
  } catch (const kelvane::http::ApiError& err) {
    return err.errors();
  }
  return json::object();
}

}  // namespace

// A price with processing replaces the unit price as the base, so 120 less 10% gives 108. 19.99 ×
// 0.875 = 17.49125 becomes 17.4913, and 0.0001 × 0.5 = 0.00005 becomes 0.0001, so the half goes
// up. No unit price means no effective price, and no discount leaves the price unchanged.
TEST(PricingRules, EffectivePriceTakesProcessingThenDiscountRoundedToFourPlaces) {
  struct Case {
    const char *unit, *processing, *discount, *expected;  // nullptr: absent
  };
  for (const auto& c :
       {Case{"100", nullptr, "10", "90"}, Case{"100", "120", "10", "108"},
        Case{"19.99", nullptr, "12.5", "17.4913"}, Case{"0.0001", nullptr, "50", "0.0001"},
        Case{nullptr, nullptr, "5", nullptr}, Case{"8.49", nullptr, nullptr, "8.49"}}) {
    kp::ItemInput in;
    in.name = "x";
    if (c.unit) in.unit_price = Decimal::parse(c.unit);
    if (c.processing) in.price_with_processing = Decimal::parse(c.processing);
    if (c.discount) in.discount_percent = Decimal::parse(c.discount);
    const auto eff = kp::effective_price(in);
    if (!c.expected) {
      EXPECT_FALSE(eff);
    } else {
      ASSERT_TRUE(eff);
      EXPECT_EQ(eff->to_string(), c.expected);
    }
  }
}

// Each error key is the prefix plus the field name, with one code per bad field. A comma decimal,
// a percent over the maximum, an exponent, five decimals and a 21-character unit are all refused,
// while the name is only trimmed.
TEST(PricingRules, ItemFieldsAnswerKebabCaseCodesUnderTheirPrefix) {
  kelvane::http::FieldErrors e;
  const auto in = kp::read_item(json{{"name", "  Granit  "},
                                     {"unit_price", "12,50"},
                                     {"discount_percent", 100.5},
                                     {"quantity_available", "1e3"},
                                     {"price_with_processing", "0.00001"},
                                     {"unit", std::string(21, 'm')}},
                                "rows.7.", e);
  EXPECT_EQ(in.name, "Granit");
  EXPECT_EQ(errors_of(e),
            (json{{"rows.7.unit_price", {"unit-price-must-be-a-number"}},
                  {"rows.7.discount_percent", {"discount-percent-exceeds-maximum"}},
                  {"rows.7.quantity_available", {"quantity-available-must-be-a-number"}},
                  {"rows.7.price_with_processing", {"price-with-processing-has-too-many-decimals"}},
                  {"rows.7.unit", {"unit-exceeds-maximum-length"}}}));
  kelvane::http::FieldErrors ok;
  const auto good =
      kp::read_item(json{{"name", "Kapinos"}, {"unit_price", 0.1}, {"unit", ""}}, "", ok);
  EXPECT_TRUE(ok.empty());
  EXPECT_EQ(good.unit_price->to_string(), "0.1");
  // An empty unit string is read as absent rather than as an empty value.
  EXPECT_FALSE(good.unit);
}

TEST(PricingEstimate, ReadsDefaultsAndPricesTotalsOnce) {
  kelvane::http::FieldErrors e;
  const auto in = kp::read_estimate(
      json{{"currency", "PLN"},
           {"items",
            {{{"name", "Płyta"},
              {"quantity", 2},
              {"unit_price", 100},
              {"margin_percent", 10},
              {"discount_percent", 5},
              {"vat_rate", "VAT_23"}},
             {{"name", "Grosze"}, {"unit_price", "0.335"}, {"vat_rate", "VAT_23"}}}}},
      e);
  ASSERT_TRUE(e.empty()) << errors_of(e).dump();
  EXPECT_EQ(in.rows[1].quantity.to_string(), "1");  // empty quantity counts as 1
  // Row one is 2 × 100 = 200, plus 10% margin = 220, less 5% discount = 209, and 23% of 209 =
  // 48.07. The summed totals 209.335, 48.14705 and 257.48205 are what get rounded.
  const auto t = kp::estimate_totals(in);
  // 209 + 0.335 net; VAT 48.07 + 0.07705; each total rounded half-up once.
  EXPECT_EQ(t.net.to_fixed(2), "209.34");
  EXPECT_EQ(t.vat.to_fixed(2), "48.15");
  EXPECT_EQ(t.gross.to_fixed(2), "257.48");
}
