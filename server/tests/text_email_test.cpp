#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/text/email.hpp"

namespace {

// The table the client's rule and the API test read too.
nlohmann::json email_table() {
  auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "email_addresses.json";
  std::ifstream in(path);
  return nlohmann::json::parse(in).at("cases");
}

}  // namespace

TEST(TextEmail, TheSharedTable) {
  auto cases = email_table();
  ASSERT_GT(cases.size(), 20u);
  for (const auto& c : cases) {
    auto email = c.at("email").get<std::string>();
    EXPECT_EQ(kelvane::text::is_valid_email(email), c.at("valid").get<bool>())
        << email << " (" << c.at("why").get<std::string>() << ")";
  }
}

TEST(TextEmail, Normalises) {
  EXPECT_EQ(kelvane::text::normalize_email("  Jan.Kowalski@Example.PL \t"),
            "jan.kowalski@example.pl");
  EXPECT_EQ(kelvane::text::normalize_email("ŻAK@x.pl"), "ŻAK@x.pl");  // only ASCII letters fold
  EXPECT_EQ(kelvane::text::normalize_email("   "), "");
}
