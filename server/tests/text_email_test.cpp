#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/text/email.hpp"

namespace {

// The table the client's rule and the API test read too.
nlohmann::json email_table() {
  // The test may run from the build tree or the repository: look upwards for it.
  const std::filesystem::path relative = "server/tests/fixtures/email_addresses.json";
  for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / relative)) {
      std::ifstream in(dir / relative);
      return nlohmann::json::parse(in).at("cases");
    }
    if (dir == dir.parent_path()) break;
  }
  auto beside = std::filesystem::path(__FILE__).parent_path() / "fixtures/email_addresses.json";
  std::ifstream in(beside);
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
  EXPECT_EQ(kelvane::text::normalize_email("ŻAK@x.pl"), "Żak@x.pl");  // only ASCII letters fold
  EXPECT_EQ(kelvane::text::normalize_email("   "), "");
}
