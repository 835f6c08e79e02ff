/*
 * Tests the notification catalog and the settings logic built on it. groups_json merges stored
 * email and push choices over catalog defaults, and parse_settings_update rejects bad bodies with
 * 422 and the dotted path of the failing field. apply_change applies a partial change to the
 * current choice. Events marked always_on stay enabled whatever is stored or sent.
 */
#include <gtest/gtest.h>

#include <set>

#include "modules/broadcasting/notification_settings.hpp"

namespace kelvane::broadcasting {
namespace {

// Searches every group of a groups_json answer for the key, and returns JSON null when no event
// has it.
json event_of(const json& answer, const std::string& key) {
  for (const auto& g : answer["groups"])
    for (const auto& e : g["events"])
      if (e["key"] == key) return e;
  return nullptr;
}

TEST(NotificationCatalog, GroupsAndKeysAreThoseTheSettingsPageKnows) {
  std::set<std::string> groups, keys;
  for (const auto& g : notification_catalog()) {
    groups.insert(g.key);
    for (const auto& e : g.events) EXPECT_TRUE(keys.insert(e.key).second) << "duplicate " << e.key;
  }
  EXPECT_EQ(groups, (std::set<std::string>{"inventory", "orders", "sales", "security", "summaries",
                                           "team"}));
  EXPECT_TRUE(
      keys.contains("weekly_digest"));  // the security card lists it beside the security group
  // Every event of the group at catalog index 3 must be marked always_on.
  for (const auto& e : notification_catalog()[3].events) EXPECT_TRUE(e.always_on) << e.key;
}

TEST(NotificationSettings, StoredChoicesOverrideDefaultsButNotAlwaysOn) {
  // Each stored pair is email first, then push.
  auto answer = groups_json({{"weekly_digest", {false, true}}, {"new_sign_in", {false, false}}});
  EXPECT_EQ(event_of(answer, "weekly_digest")["email_enabled"], false);
  EXPECT_EQ(event_of(answer, "weekly_digest")["push_enabled"], true);
  EXPECT_EQ(event_of(answer, "new_sign_in")["email_enabled"], true);
  EXPECT_EQ(event_of(answer, "new_sign_in")["always_on"], true);
  // An event with no stored choice falls back to its catalog email default.
  EXPECT_EQ(event_of(answer, "stock_low")["email_enabled"],
            find_notification_event("stock_low")->email_default);
}

// Bodies with status 0 must be accepted, and an empty settings object counts as valid. Every other
// body must throw with that status and an errors object keyed by the named path.
TEST(NotificationSettings, UpdateValidation) {
  struct Case {
    const char* body;
    int status;               // 0: accepted
    const char* error_field;  // with the status
  };
  const Case cases[] = {
      {R"({"settings":{"weekly_digest":{"email":false,"push":true}}})", 0, nullptr},
      {R"({"settings":{"weekly_digest":{"email":false}}})", 0, nullptr},
      {R"({"settings":{}})", 0, nullptr},
      {R"({})", 422, "settings"},
      {R"({"settings":[1]})", 422, "settings"},
      {R"({"settings":{"no_such_event":{"email":true}}})", 422, "settings.no_such_event"},
      {R"({"settings":{"weekly_digest":true}})", 422, "settings.weekly_digest"},
      {R"({"settings":{"weekly_digest":{"email":"yes"}}})", 422, "settings.weekly_digest.email"},
      {R"({"settings":{"weekly_digest":{"push":1}}})", 422, "settings.weekly_digest.push"},
  };
  for (const auto& c : cases) {
    try {
      parse_settings_update(json::parse(c.body));
      EXPECT_EQ(c.status, 0) << c.body;
    } catch (const http::ApiError& e) {
      EXPECT_EQ(e.status(), c.status) << c.body;
      EXPECT_TRUE(e.errors().contains(c.error_field)) << c.body << " " << e.errors().dump();
    }
  }
}

TEST(NotificationSettings, ChangeKeepsWhatWasNotSentAndAlwaysOnStaysOn) {
  const auto& digest = *find_notification_event("weekly_digest");
  // A nullopt push in the change keeps the current push value.
  auto next = apply_change(digest, {true, true}, ChoiceChange{false, std::nullopt});
  EXPECT_FALSE(next.email);
  EXPECT_TRUE(next.push);
  const auto& sign_in = *find_notification_event("new_sign_in");
  next = apply_change(sign_in, {true, true}, ChoiceChange{false, false});
  EXPECT_TRUE(next.email);
  EXPECT_TRUE(next.push);
}

}  // namespace
}  // namespace kelvane::broadcasting
