/*
 * Checks the settings validators against literal inputs. Language and currency normalisers return
 * a canonical code or nullopt, theme and time-zone checks return a bool, and parse_advance_percent
 * returns both a stored value and an optional error code.
 */
#include <gtest/gtest.h>

#include "modules/settings/settings_rules.hpp"

namespace st = kelvane::settings;
using nlohmann::json;

TEST(SettingsRules, LanguagesAcceptCodesAndLocales) {
  EXPECT_EQ(st::normalize_language("de"), "de");
  EXPECT_EQ(st::normalize_language("DE"), "de");
  EXPECT_EQ(st::normalize_language("pl-PL"), "pl");
  EXPECT_EQ(st::normalize_language("nl_BE"), "nl");
  // Case is folded and a region after - or _ is dropped. "cs" is refused, so only known languages
  // pass, and a three-letter region as in "de-DEU" is refused too.
  for (const char* bad : {"", "cs", "deu", "de-", "de-DEU", "p"})
    EXPECT_EQ(st::normalize_language(bad), std::nullopt) << bad;
}

TEST(SettingsRules, Currencies) {
  EXPECT_EQ(st::normalize_currency("pln"), "PLN");
  EXPECT_EQ(st::normalize_currency("EUR"), "EUR");
  // Input is upper-cased; "XXX" has three letters yet is refused, so only known codes pass.
  for (const char* bad : {"", "PL", "PLNN", "XXX", "12$"})
    EXPECT_EQ(st::normalize_currency(bad), std::nullopt) << bad;
}

TEST(SettingsRules, ThemesAndTimeZones) {
  EXPECT_TRUE(st::is_valid_theme("system"));
  EXPECT_FALSE(st::is_valid_theme("Dark"));
  EXPECT_TRUE(st::is_valid_timezone("Europe/Warsaw"));
  // The older name Europe/Kiev is accepted alongside current names, while paths containing .. are
  // refused even under a valid prefix.
  EXPECT_TRUE(st::is_valid_timezone("Europe/Kiev"));
  EXPECT_TRUE(st::is_valid_timezone("UTC"));
  EXPECT_FALSE(st::is_valid_timezone("Mars/Olympus"));
  EXPECT_FALSE(st::is_valid_timezone("../../etc/passwd"));
  EXPECT_FALSE(st::is_valid_timezone("Europe/../../etc/passwd"));
  EXPECT_FALSE(st::is_valid_timezone(""));
}

TEST(SettingsRules, AdvancePercent) {
  struct Case {
    json value;
    std::optional<int> stored;
    bool ok;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, true},
      {30, 30, true},
      {1, 1, true},
      {100, 100, true},
      {30.0, 30, true},
      {0, std::nullopt, false},
      {101, std::nullopt, false},
      {12.5, std::nullopt, false},
      {"30", std::nullopt, false},
      {true, std::nullopt, false},
      {-5, std::nullopt, false},
      {json::array(), std::nullopt, false},
  };
  // null is accepted and stores nothing. Whole numbers from 1 to 100 are stored, with 30.0 stored
  // as 30. Anything else, including strings, bools and arrays, gives invalid-advance-percent and
  // no value.
  for (const auto& c : cases) {
    auto r = st::parse_advance_percent(c.value);
    EXPECT_EQ(r.value, c.stored) << c.value;
    EXPECT_EQ(!r.error.has_value(), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_EQ(r.error, "invalid-advance-percent");
    }
  }
}
