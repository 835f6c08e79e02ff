// Who may join which private channel. Each kind of channel has one resolver,
// registered (from its module's install) by the module that owns the subject:
// companies, orders, boards, conversations. A kind without a resolver is refused.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "core/live/protocol.hpp"

namespace kelvane::db {
class Connection;
}

namespace kelvane::live {

class ChannelAccess {
 public:
  // Answers whether `user_id` may read the channel of subject `subject_id`
  // (answer false for an unknown subject). Runs on request threads with the
  // thread's own database connection.
  using Resolver =
      std::function<bool(db::Connection& db, std::int64_t user_id, std::int64_t subject_id)>;

  void set_resolver(ChannelKind kind, Resolver resolver);
  bool has_resolver(ChannelKind kind) const;

  // False for names outside the catalog, kinds without a resolver, and
  // resolvers that answer no or throw.
  bool may_join(db::Connection& db, std::int64_t user_id, std::string_view wire_name) const;

 private:
  mutable std::shared_mutex mutex_;
  std::array<Resolver, kChannelKindCount> resolvers_{};
};

// The server's registry, filled by the modules as they install.
ChannelAccess& channel_access();

class Hub;

// Live subscriptions end with access. Handlers call these after their change
// has committed (`hub` may be null: no live events).
// Sessions ended (sign-out, a session closed, a password change or reset):
// every subscription granted to them ends.
void end_session_subscriptions(Hub* hub, const std::vector<std::int64_t>& session_ids);
// A user's membership or role changed (suspended, removed, another role, the
// role's rights edited): each of the user's subscriptions is asked again and
// those no longer allowed end.
void recheck_subscriptions(Hub* hub, db::Connection& db, std::int64_t user_id);

}  // namespace kelvane::live
