// Permission decisions, token hashing and session expiry, password rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "core/demo.hpp"

using namespace kelvane;

// Each row is one decision. The owner is allowed even owner-only routes. A member is allowed only
// the exact module and action pairs it holds. An empty pair needs no grant. The owner-only check
// refuses a member even when the pair itself is granted.
TEST(Permissions, DecisionTable) {
  auth::CompanyAccess owner;
  owner.is_owner = true;
  auth::CompanyAccess member;
  member.permissions = {{"orders", {"view", "edit"}}};
  // Default access: not owner and no permissions, so any non-empty pair is refused.
  auth::CompanyAccess no_role;

  struct Case {
    const char* who;
    const auth::CompanyAccess* access;
    auth::PermissionPair need;
    bool owner_only;
    auth::Decision expected;
  } cases[] = {
      {"owner, any pair", &owner, {"customers", "delete"}, false, auth::Decision::allow},
      {"owner, owner-only", &owner, {}, true, auth::Decision::allow},
      {"member, granted", &member, {"orders", "edit"}, false, auth::Decision::allow},
      {"member, other action",
       &member,
       {"orders", "delete"},
       false,
       auth::Decision::no_module_permission},
      {"member, other module",
       &member,
       {"customers", "view"},
       false,
       auth::Decision::no_module_permission},
      {"member, no pair needed", &member, {}, false, auth::Decision::allow},
      {"member, owner-only", &member, {"orders", "view"}, true, auth::Decision::owner_only},
      {"no role, pair",
       &no_role,
       {"dashboard", "view"},
       false,
       auth::Decision::no_module_permission},
      {"no role, no pair", &no_role, {}, false, auth::Decision::allow},
  };
  // The row's label is streamed into the failure message, so a mismatch names its case.
  for (const auto& c : cases)
    EXPECT_EQ(auth::decide(*c.access, c.need, c.owner_only), c.expected) << c.who;
}

// Only known modules and actions survive. "fly" leaves orders, the unknown "nonsense" module goes,
// "delete" leaves dashboard, and the string-valued "boards" entry is dropped rather than read as a
// list.
TEST(Permissions, StoredMapsDropUnknownModulesAndActions) {
  auto p = auth::parse_permissions(json::parse(
      R"({"orders":["view","fly","edit"],"nonsense":["view"],"dashboard":["view","delete"],"boards":"view"})"));
  EXPECT_EQ(p, (auth::Permissions{{"orders", {"view", "edit"}}, {"dashboard", {"view"}}}));
}

TEST(Passwords, RulesAndArgon2) {
  // Answers "ok" when check_new_password recorded nothing. Otherwise it answers the dumped code
  // array for the field, which throw_if_any carries in the ApiError it throws.
  auto codes = [](const std::string& pw) {
    http::FieldErrors e;
    auth::check_new_password(e, "password", pw);
    try {
      e.throw_if_any();
    } catch (const http::ApiError& err) {
      return err.errors()["password"].dump();
    }
    return std::string("ok");
  };
  EXPECT_EQ(codes("Abcdefg1"), "ok");
  EXPECT_EQ(codes("Żółwik12"), "ok");  // Polish capitals count as upper case
  EXPECT_EQ(codes("źdźbło12X"), "ok");
  EXPECT_EQ(codes("abcdefg1"), R"(["password-must-contain-upper-and-lower-case"])");
  EXPECT_EQ(codes("Abcdefgh"), R"(["password-must-contain-a-number"])");
  EXPECT_EQ(codes("Ab1"), R"(["password-must-be-at-least-8-characters"])");
  // An empty password reports only that it is required, not the length rule as well.
  EXPECT_EQ(codes(""), R"(["password-is-required"])");
  EXPECT_EQ(codes("Abcdefg1 "), R"(["password-must-not-start-or-end-with-a-space"])");
  // Fails other rules too (no capital, no digit), yet only the maximum-length code is reported.
  EXPECT_EQ(codes(std::string(256, 'a')), R"(["password-exceeds-maximum-length"])");

  auto hash = auth::hash_password("Secret123");
  // The stored hash starts with the argon2id prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(auth::verify_password(hash, "Secret123"));
  EXPECT_FALSE(auth::verify_password(hash, "Secret124"));
  // An empty stored hash matches no password.
  EXPECT_FALSE(auth::verify_password("", "Secret123"));
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the pid and the test name, so each test gets its own fresh
    // database. It is wiped before use and again in TearDown.
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane-auth-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Settings s;
    s.db_path = (dir_ / "db.sqlite").string();
    app_ = std::make_unique<App>(s);
    install_modules(*app_);
    // ASSERT inside SetUp stops the test when the demo data cannot be seeded.
    ASSERT_TRUE(seed_demo(*app_, "Secret123"));
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
};

TEST_F(SessionTest, TokensAreStoredOnlyAsHashesAndExpireWhenIdle) {
  auto& db = app_->db.conn();
  // A fixed start time is passed to every call, so expiry follows the given times, not the clock.
  const std::int64_t t0 = 1'700'000'000;
  auto s = auth::create_session(db, 1, "127.0.0.1", "test", t0);
  EXPECT_EQ(s.token.size(), 64u);
  {
    auto st = db.query("SELECT token_hash FROM sessions WHERE id = ?", s.session_id);
    ASSERT_TRUE(st.step());
    // The session row holds the SHA-256 hex of the token, never the token itself.
    EXPECT_EQ(st.text(0), auth::sha256_hex(s.token));
    EXPECT_NE(st.text(0), s.token);
  }
  ASSERT_TRUE(auth::user_by_token(db, s.token, t0 + 10));
  // A token altered in its last character must not find the session.
  EXPECT_FALSE(auth::user_by_token(db, s.token.substr(0, 63) + "x", t0 + 10));
  EXPECT_FALSE(auth::user_by_token(db, "", t0 + 10));

  // Each use slides the idle limit forward.
  const auto day = 24 * 3600;
  // Uses at day 29 and day 58 both succeed. Each one moves the idle deadline to that use plus
  // kSessionIdleSeconds.
  ASSERT_TRUE(auth::user_by_token(db, s.token, t0 + 29 * day));
  ASSERT_TRUE(auth::user_by_token(db, s.token, t0 + 58 * day));
  // One second past the idle limit, measured from the day-58 use, the token is dead.
  EXPECT_FALSE(auth::user_by_token(db, s.token, t0 + 58 * day + auth::kSessionIdleSeconds + 1));

  auto s2 = auth::create_session(db, 1, "", "", t0);
  auth::revoke_session(db, s2.session_id);
  // A revoked session's token is refused at once.
  EXPECT_FALSE(auth::user_by_token(db, s2.token, t0 + 1));
}

TEST_F(SessionTest, MembershipDecidesCompanyAccess) {
  auto& db = app_->db.conn();
  // Demo: owner (1) owns both companies; worker (3) is in the first only.
  EXPECT_EQ(auth::active_company_ids(db, 1), (std::vector<std::int64_t>{1, 2}));
  // The worker has no membership in company 2, so there is no access object at all.
  EXPECT_FALSE(auth::company_access(db, 3, 2));
  auto worker = auth::company_access(db, 3, 1);
  ASSERT_TRUE(worker);
  EXPECT_FALSE(auth::has_permission(*worker, "customers", "view"));
  EXPECT_TRUE(auth::has_permission(*worker, "orders", "view"));
  db.exec("UPDATE memberships SET is_suspended = 1 WHERE user_id = 3");
  EXPECT_FALSE(auth::is_active_member(db, 3, 1));
  // Suspension makes is_active_member false, but company_access still answers, with is_suspended
  // set. Callers must check the flag.
  EXPECT_TRUE(auth::company_access(db, 3, 1)->is_suspended);
}

TEST(RateLimiter, CountsPerKeyWithinTheWindow) {
  RateLimiter l;
  // The window opens with the first hit at 1000. Hits 1–3 pass and the fourth, at 1001, is
  // refused.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(l.hit("a", 3, 60, 1000));
  EXPECT_FALSE(l.hit("a", 3, 60, 1001));
  EXPECT_TRUE(l.blocked("a", 3, 1059));
  EXPECT_TRUE(l.hit("b", 3, 60, 1001));
  // At 1060 (1000 + 60) the window has ended, so key "a" is free again. Key "b" was counted apart
  // the whole time.
  EXPECT_FALSE(l.blocked("a", 3, 1060));
  EXPECT_TRUE(l.hit("a", 3, 60, 1060));
}
