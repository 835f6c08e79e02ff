/*
 * Exercises the security module's rule helpers directly, with no server or database. Validators
 * return a kebab-case error code or std::nullopt, and normalisers return the canonical form or
 * nullopt. The emergency-code tests chain generation, normalisation and hashing, so each
 * function's output is checked as the next one's input. The user-agent test runs a table of full
 * browser strings against the four fields the parser fills.
 */
#include <gtest/gtest.h>

#include <set>

#include "modules/security/security_rules.hpp"

namespace sec = kelvane::security;

TEST(SecurityRules, EmailErrors) {
  EXPECT_EQ(sec::email_error(""), "email-is-required");
  EXPECT_EQ(sec::email_error("no-at-sign"), "invalid-email-format");
  EXPECT_EQ(sec::email_error("a@b"), "invalid-email-format");
  EXPECT_EQ(sec::email_error("a b@c.pl"), "invalid-email-format");
  // 251 letters plus "@x.pl" make 256 characters, which is over the limit. A non-ASCII local part,
  // as in the last case, passes.
  EXPECT_EQ(sec::email_error(std::string(251, 'a') + "@x.pl"), "email-exceeds-maximum-length");
  EXPECT_EQ(sec::email_error("zofia.żak@warsztat.pl"), std::nullopt);
}

TEST(SecurityRules, MasksTheBackupAddress) {
  // The first character of the local part is kept whole, even when it spans two UTF-8 bytes,
  // followed by *** and the domain. With an empty local part only *** remains.
  EXPECT_EQ(sec::mask_email("jan.kowalski@example.com"), "j***@example.com");
  EXPECT_EQ(sec::mask_email("a@x.pl"), "a***@x.pl");
  EXPECT_EQ(sec::mask_email("łucja@x.pl"), "ł***@x.pl");  // a two-byte first letter stays whole
  EXPECT_EQ(sec::mask_email("@x.pl"), "***");
}

TEST(SecurityRules, PhoneFields) {
  EXPECT_EQ(sec::phone_code_error("48"), std::nullopt);
  EXPECT_EQ(sec::phone_code_error("1"), std::nullopt);
  // The code must be digits only, with no leading zero or plus. One and two digits pass, while
  // five are refused.
  for (const char* bad : {"", "048", "+48", "12345", "4a"})
    EXPECT_EQ(sec::phone_code_error(bad), "invalid-phone-code") << bad;
  EXPECT_EQ(sec::phone_error(""), "phone-is-required");
  // Spaces and hyphens are allowed in a phone number and are dropped by phone_digits. 21 digits
  // exceed the length limit, and other characters give invalid-phone.
  EXPECT_EQ(sec::phone_error("600 100-200"), std::nullopt);
  EXPECT_EQ(sec::phone_error(std::string(21, '1')), "phone-exceeds-maximum-length");
  EXPECT_EQ(sec::phone_error("600;DROP"), "invalid-phone");
  EXPECT_EQ(sec::phone_digits("600 100-200"), "600100200");
}

TEST(SecurityRules, EmergencyCodesAreRandomWellFormedAndNormalised) {
  std::set<std::string> seen;
  // Each of 200 generated codes must be four characters, a hyphen and four more, and must pass
  // normalisation. Requiring more than 195 distinct values allows a few repeats.
  for (int i = 0; i < 200; ++i) {
    auto code = sec::generate_emergency_code();
    ASSERT_EQ(code.size(), 9u);
    ASSERT_EQ(code[4], '-');
    ASSERT_TRUE(sec::normalize_emergency_code(code).has_value()) << code;
    seen.insert(code);
  }
  EXPECT_GT(seen.size(), 195u);

  // Normalising trims, upper-cases and drops the hyphen, then requires exactly eight characters
  // from the code alphabet.
  EXPECT_EQ(sec::normalize_emergency_code(" a2b3-c4d5 "), "A2B3C4D5");
  EXPECT_EQ(sec::normalize_emergency_code("A2B3C4D5"), "A2B3C4D5");
  EXPECT_EQ(sec::normalize_emergency_code("A2B3-C4D"), std::nullopt);    // seven characters
  EXPECT_EQ(sec::normalize_emergency_code("A2B3-C4D5E"), std::nullopt);  // nine characters
  EXPECT_EQ(sec::normalize_emergency_code("A0B3-C4D5"), std::nullopt);   // 0 is not in the alphabet
  EXPECT_EQ(sec::normalize_emergency_code("123456"), std::nullopt);      // a mailed code is not one
}

TEST(SecurityRules, EmergencyCodeHashesDependOnUserAndCode) {
  // The hash is 64 characters and does not contain the code. It is taken over the normalised code,
  // so "a2b3-c4d5" hashes like "A2B3C4D5", while changing the user id or one character changes it.
  auto hash = sec::hash_emergency_code(7, "A2B3C4D5");
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find("A2B3C4D5"), std::string::npos);
  EXPECT_EQ(hash, sec::hash_emergency_code(7, *sec::normalize_emergency_code("a2b3-c4d5")));
  EXPECT_NE(hash, sec::hash_emergency_code(8, "A2B3C4D5"));
  EXPECT_NE(hash, sec::hash_emergency_code(7, "A2B3C4D6"));
}

TEST(SecurityRules, UserAgentHeuristic) {
  struct Case {
    const char* ua;
    const char* type;
    const char* name;
    const char* platform;
    const char* browser;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/124.0.0.0 Safari/537.36",
       "desktop", "Windows PC", "Windows 10", "Chrome 124"},
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
       "Gecko) Version/17.4 Mobile/15E148 Safari/604.1",
       "phone", "iPhone", "iOS 17", "Safari 17"},
      {"Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/124.0 Mobile Safari/537.36",
       "phone", "Android phone", "Android 14", "Chrome 124"},
      {"Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
       "Version/17.4 Safari/604.1",
       "tablet", "iPad", "iPadOS", "Safari 17"},
      {"Mozilla/5.0 (X11; Linux x86_64; rv:126.0) Gecko/20100101 Firefox/126.0", "desktop",
       "Linux PC", "Linux", "Firefox 126"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/124.0 Safari/537.36 Edg/124.0",
       "desktop", "Mac", "macOS", "Edge 124"},
      {"curl/8.5.0", "robot", "", "", "curl 8"},
      {"", "", "", "", ""},
  };
  // Each case checks all four fields. An empty string leaves every field empty, and curl is a
  // robot with no device name or platform.
  for (const auto& c : cases) {
    auto d = sec::parse_user_agent(c.ua);
    EXPECT_EQ(d.device_type, c.type) << c.ua;
    EXPECT_EQ(d.device_name, c.name) << c.ua;
    EXPECT_EQ(d.platform, c.platform) << c.ua;
    EXPECT_EQ(d.browser, c.browser) << c.ua;
  }
}
