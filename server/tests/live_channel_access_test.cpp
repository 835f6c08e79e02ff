#include <gtest/gtest.h>

#include <stdexcept>

#include "core/db/db.hpp"
#include "core/live/channel_access.hpp"

namespace kelvane::live {
namespace {

// Who belongs where in this fixture: user 1 is a member of company 10 and
// takes part in conversation 30; user 2 is a member of company 20.
TEST(LiveChannelAccess, RulesAsATable) {
  db::Connection db(":memory:");
  ChannelAccess access;
  access.set_resolver(ChannelKind::company_production,
                      [](db::Connection&, std::int64_t user, std::int64_t company) {
                        return (user == 1 && company == 10) || (user == 2 && company == 20);
                      });
  access.set_resolver(ChannelKind::user_messages, [](db::Connection&, std::int64_t user,
                                                     std::int64_t id) { return user == id; });
  access.set_resolver(ChannelKind::conversation,
                      [](db::Connection&, std::int64_t user, std::int64_t id) {
                        if (id == 99) throw std::runtime_error("database is locked");
                        return user == 1 && id == 30;
                      });
  // No resolver for orders and boards yet: their channels stay closed.

  struct Case {
    std::int64_t user;
    const char* channel;
    bool allowed;
  };
  const Case cases[] = {
      {1, "private-company.10.production", true},
      {1, "private-company.20.production", false},  // another company's feed
      {2, "private-company.20.production", true},
      {1, "private-user.1.messages", true},
      {1, "private-user.2.messages", false},  // someone else's messages
      {1, "private-conversation.30", true},
      {2, "private-conversation.30", false},
      {1, "private-conversation.99", false},  // resolver failure refuses
      {1, "private-order.5.production", false},
      {1, "private-board.5", false},
      {1, "company.10.production", false},  // public name of a private feed
      {1, "presence-company.10.production", false},
      {1, "private-company.010.production", false},
      {0, "private-user.0.messages", false},
      {1, "private-something.1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(access.may_join(db, c.user, c.channel), c.allowed) << c.user << " " << c.channel;
}

TEST(LiveChannelAccess, LaterModulesOpenTheirChannelsByRegistering) {
  db::Connection db(":memory:");
  ChannelAccess access;
  EXPECT_FALSE(access.has_resolver(ChannelKind::board));
  EXPECT_FALSE(access.may_join(db, 1, "private-board.5"));
  access.set_resolver(ChannelKind::board,
                      [](db::Connection&, std::int64_t, std::int64_t board) { return board == 5; });
  EXPECT_TRUE(access.may_join(db, 1, "private-board.5"));
  EXPECT_FALSE(access.may_join(db, 1, "private-board.6"));
}

}  // namespace
}  // namespace kelvane::live
